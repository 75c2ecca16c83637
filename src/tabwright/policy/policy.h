#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "tabwright/policy/actions_policy.h"
#include "tabwright/policy/network_policy.h"

namespace ovrin::policy {

// One policy file, or the merge of several. Never changed once validated,
// so it is shared between threads as std::shared_ptr<const Policy>.
struct Policy {
  std::string version;  // carried, never interpreted
  std::string description;
  std::string path;  // the absolute file path or the URL it came from
  NetworkPolicy network;
  ActionsPolicy actions;

  // Normalises in place (implicit deny-all, trimmed lower-case action names)
  // and compiles the rules; the first problem found fails.
  Status Validate();
};

using PolicyPtr = std::shared_ptr<const Policy>;

// Whether the tool action of that name may run; no policy allows everything.
bool isActionAllowed(const Policy* policy, std::string_view action);

}  // namespace ovrin::policy
