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
using BoundCall = std::variant<call, response>;

// Binds the tool's arguments given as JSON text. Invalid calls run nothing.
BoundCall bindCall(std::string_view arguments_json);
// The same for arguments already parsed (null when absent).
BoundCall bindArguments(const boost::json::value& arguments);

// An action's reason and verb, read leniently (other keys are ignored).
Result<actionRequest> actionHead(const boost::json::value& action);

Result<std::unique_ptr<tabAction>> bindTabAction(const actionRequest& head, const boost::json::value& action);
Result<std::unique_ptr<browserAction>> bindBrowserAction(const actionRequest& head, const boost::json::value& action);

}  // namespace ovrin::mcp
