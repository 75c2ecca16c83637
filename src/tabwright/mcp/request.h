#pragma once

#include <memory>
#include <vector>

#include <boost/json/value.hpp>

#include "tabwright/mcp/bound_group.h"
#include "tabwright/mcp/tab_request.h"
#include "tabwright/mcp/verbs/browser_action.h"

namespace ovrin::mcp {

// The call as sent.
struct ToolRequest {
  std::vector<boost::json::value> browser;
  std::vector<TabRequest> tabs;
};

// A valid call, ready to run.
struct BoundCall {
  std::vector<std::unique_ptr<BrowserAction>> browser;
  std::vector<BoundGroup> tabs;
};

}  // namespace ovrin::mcp
