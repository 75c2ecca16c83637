#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "tabwright/mcp/verbs/action_request.h"

// The checks the verbs' records share.
namespace ovrin::mcp {

Status requireReason(const ActionRequest& head);
// A fault quoting the example unless present.
Status require(bool present, std::string_view message, std::string_view example);
// The checks of the verbs that act on one element: a reason and a valid id.
Status requireElement(const ActionRequest& head, const std::string& id, std::string_view example);

}  // namespace ovrin::mcp
