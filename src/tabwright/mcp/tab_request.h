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
  std::string Tab;
  std::string Output;
  std::vector<std::string> IncludeElementIDs;
  std::vector<std::string> IncludeAXScope;
  std::vector<std::string> ExcludeAXScope;
  std::string Match;
  std::string Section;
  std::vector<boost::json::value> Actions;

  // The first fault of the group's own fields, or its output kind.
  Result<OutputKind> Validate() const;
  std::vector<JsonField> fields();
};

}  // namespace ovrin::mcp
