#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/mcp/output_kind.h"
#include "tabwright/mcp/response.h"
#include "tabwright/mcp/strict_json.h"
#include "tabwright/mcp/verbs/browser_action.h"
#include "tabwright/mcp/verbs/page_verbs.h"
#include "tabwright/mcp/verbs/tab_action.h"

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

// The call as sent.
struct ToolRequest {
  std::vector<boost::json::value> Browser;
  std::vector<TabRequest> Tabs;
};

// A group on a tab already open, by its id (lower-cased).
struct ExistingTab {
  std::string id;
};

// A "new" group: its first action, the open that creates the tab the rest
// act on.
struct NewTab {
  std::unique_ptr<OpenRequest> open;
};

// One valid group, ready to run.
struct BoundGroup {
  std::variant<ExistingTab, NewTab> tab;
  OutputKind output = OutputKind::none;
  std::vector<std::string> IncludeElementIDs;
  std::vector<std::string> IncludeAXScope;
  std::vector<std::string> ExcludeAXScope;
  std::string Match;
  std::string Section;
  std::vector<std::unique_ptr<TabAction>> Actions;  // after a new tab's open
};

// A valid call, ready to run.
struct BoundCall {
  std::vector<std::unique_ptr<BrowserAction>> Browser;
  std::vector<BoundGroup> Tabs;
};

}  // namespace ovrin::mcp
