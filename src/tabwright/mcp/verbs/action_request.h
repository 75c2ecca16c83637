#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "tabwright/mcp/response.h"

namespace ovrin::mcp {

// The head every action shares.
struct ActionRequest {
  std::string reason;
  std::string action;
};

// What running one action gives: its slot, and its error if it failed.
struct ActionOutcome {
  ActionResponse response;
  std::optional<Error> error;
};

}  // namespace ovrin::mcp
