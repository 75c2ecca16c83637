#pragma once

#include <memory>
#include <string_view>
#include <variant>

#include <boost/json/value.hpp>

#include "base/error.h"
#include "tabwright/mcp/request.h"
#include "tabwright/mcp/response.h"

namespace ovrin::mcp {

// A valid call, or the answer to an invalid one (every slot present, each
// fault where it occurred).
using BindOutcome = std::variant<BoundCall, ToolResponse>;

// Binds the tool's arguments given as JSON text. Invalid calls run nothing.
BindOutcome bindCall(std::string_view argumentsJSON);
// The same for arguments already parsed (null when absent).
BindOutcome bindArguments(const boost::json::value& arguments);

// An action's reason and verb, read leniently (other keys are ignored).
Result<ActionRequest> actionHead(const boost::json::value& action);

Result<std::unique_ptr<TabAction>> bindTabAction(const ActionRequest& head, const boost::json::value& action);
Result<std::unique_ptr<BrowserAction>> bindBrowserAction(const ActionRequest& head, const boost::json::value& action);

}  // namespace ovrin::mcp
