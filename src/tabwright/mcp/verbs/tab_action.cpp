/*
 * Adds the reason and action keys to a verb's own fields and decodes an action strictly against
 * the list it is given.
 */
#include "tabwright/mcp/verbs/tab_action.h"

#include <fmt/format.h>

namespace ovrin::mcp {

std::vector<JSONField> withHead(ActionRequest& head, std::vector<JSONField> fields) {
  fields.push_back(textField("reason", head.reason));
  fields.push_back(textField("action", head.action));
  return fields;
}

Status decodeAction(const boost::json::value& action, std::vector<JSONField> fields, std::string_view example) {
  if (auto decoded = strictUnmarshal(action, fields); !decoded) {
    // A message "bad key" with example "{}" becomes "bad key. Example: {}".
    return fail(fmt::format("{}. Example: {}", decoded.error().Message(), example));
  }
  return {};
}

}  // namespace ovrin::mcp
