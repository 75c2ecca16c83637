/*
 * Joins the filled-in parts of an action's result into one text, labelling only the action and the
 * tab and skipping what is empty.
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
  if (!action.empty()) add("action: " + action);
  if (!tabID.empty()) add("tab: " + tabID);
  add(desc);
  add(report);
  add(snapshot);
  return out;
}

}  // namespace ovrin::browser
