/*
 * Gives the tab's result values their outward forms: an action result as lines of text, a roster
 * entry and the closed-tab error as JSON.
 */
#include <boost/json/value.hpp>

#include "tabwright/browser/tab/action_result.h"
#include "tabwright/browser/tab/tab_closed.h"
#include "tabwright/browser/tab/tab_info.h"

namespace ovrin::browser {

std::string ActionResult::String() const {
  std::string out;
  // Empty parts add no line or stray newline: action click, tab abcdef0 and Desc ok, with no
  // report or snapshot, give three lines.
  auto add = [&](const std::string& line) {
    if (line.empty()) return;
    if (!out.empty()) out += '\n';
    out += line;
  };
  if (!Action.empty()) add("action: " + Action);
  if (!TabID.empty()) add("tab: " + TabID);
  add(Desc);
  add(Report);
  add(Snapshot);
  return out;
}

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const TabInfo& info) {
  out = {{"Prefix", info.Prefix}, {"Title", info.Title}, {"URL", info.URL}, {"Attached", info.Attached}};
}

std::optional<boost::json::object> TabClosed::json(const Error& self) const {
  return boost::json::object{{"kind", "tab_closed"}, {"message", self.message()}};
}

Error ErrTabClosed() { return Error::of<TabClosed>("tab closed"); }

}  // namespace ovrin::browser
