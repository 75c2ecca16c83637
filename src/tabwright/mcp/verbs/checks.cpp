/*
 * Shared checks for action records, each giving an empty Status on success or an error worded for
 * the agent.
 */
#include "tabwright/mcp/verbs/checks.h"

#include <fmt/format.h>

#include "tabwright/mcp/validation.h"

namespace ovrin::mcp {

Status requireReason(const ActionRequest& head) {
  if (head.reason.empty()) return fail("missing \"reason\": one short sentence on why you are running this action");
  return {};
}

Status require(bool present, std::string_view message, std::string_view example) {
  if (present) return {};
  return fail(fmt::format("{}. Example: {}", message, example));
}

// The order decides which fault is reported: a missing reason, then a missing id, then a malformed
// one.
Status requireElement(const ActionRequest& head, const std::string& id, std::string_view example) {
  TRY(requireReason(head));
  TRY(require(!id.empty(), fmt::format("\"{}\" requires \"id\"", head.action), example));
  return checkElementID("id", id, example);
}

}  // namespace ovrin::mcp
