#include "tabwright/browser/tab/tab_page.h"

#include "devtools/json_fields.h"

namespace ovrin::browser {

std::string TabPage::URL(const Context& ctx) const {
  auto info = TargetInfo(ctx);
  return info ? devtools::string_field(*info, "url") : std::string();
}

Result<boost::json::object> TabPage::TargetInfo(const Context& ctx) const {
  auto reply = TRY(under(ctx).Call("Target.getTargetInfo", {{"targetId", target_id_}}));
  return devtools::object_field(reply, "targetInfo");
}

}  // namespace ovrin::browser
