#pragma once

#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "base/error.h"
#include "tabwright/mcp/output_kind.h"
#include "tabwright/mcp/strict_json.h"

namespace ovrin::mcp {

// One group as sent.
struct TabRequest {
  std::string tab;
  std::string output;
  std::vector<std::string> includeElementIDs;
  std::vector<std::string> includeAXScope;
  std::vector<std::string> excludeAXScope;
  std::string match;
  std::string section;
  std::vector<boost::json::value> actions;

  // The first fault of the group's own fields, or its output kind.
  Result<OutputKind> Validate() const;
  std::vector<JSONField> Fields();
};

}  // namespace ovrin::mcp
