/*
 * Renders an action's result as text for the caller, in a fixed order.
 */
#include "tabwright/browser/tab/action_result.h"

namespace ovrin::browser {

std::string ActionResult::String() const {
  std::string out;
  auto add = [&](const std::string& line) {
    if (line.empty()) return;
    if (!out.empty()) out += '\n';
    out += line;
  };
  // The label would make the line non-empty, so add could not skip it.
  if (!Action.empty()) add("action: " + Action);
  if (!TabID.empty()) add("tab: " + TabID);
  add(Desc);
  add(Report);
  add(Snapshot);
  return out;
}

}  // namespace ovrin::browser
