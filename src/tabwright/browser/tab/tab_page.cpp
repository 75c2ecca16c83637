/*
 * Asks the browser for its record of the tab's target and takes the URL from it, so a failed call
 * gives empty text, not an error.
 */
#include "tabwright/browser/tab/tab_page.h"

#include "devtools/json_fields.h"

namespace ovrin::browser {

std::string TabPage::URL(const Context& ctx) const {
  auto info = TargetInfo(ctx);
  return info ? devtools::stringField(*info, "url") : std::string();
}

Result<boost::json::object> TabPage::TargetInfo(const Context& ctx) const {
  auto reply = TRY(Under(ctx).Call("Target.getTargetInfo", {{"targetId", targetID_}}));
  return devtools::objectField(reply, "targetInfo");
}

}  // namespace ovrin::browser
