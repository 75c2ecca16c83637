#include "tabwright/mcp/verbs/tab_action.h"

#include <fmt/format.h>

namespace ovrin::mcp {

std::vector<JsonField> withHead(ActionRequest& head, std::vector<JsonField> fields) {
  fields.push_back(textField("reason", head.Reason));
  fields.push_back(textField("action", head.Action));
  return fields;
}

Status decodeAction(const boost::json::value& action, std::vector<JsonField> fields, std::string_view example) {
  if (auto decoded = strictUnmarshal(action, fields); !decoded) {
    return fail(fmt::format("{}. Example: {}", decoded.error().message(), example));
  }
  return {};
}

}  // namespace ovrin::mcp
