#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "tabwright/mcp/output_kind.h"
#include "tabwright/mcp/verbs/page_verbs.h"
#include "tabwright/mcp/verbs/tab_action.h"

namespace ovrin::mcp {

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
  OutputKind output = OutputKind::None;
  std::vector<std::string> includeElementIDs;
  std::vector<std::string> includeAXScope;
  std::vector<std::string> excludeAXScope;
  std::string match;
  std::string section;
  std::vector<std::unique_ptr<TabAction>> actions;  // after a new tab's open
};

}  // namespace ovrin::mcp
