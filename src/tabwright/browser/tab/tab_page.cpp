/*
 * Asks the browser for the target's info on each call; the URL is not cached here.
 */
#include "tabwright/browser/tab/tab_page.h"

#include "devtools/json_fields.h"

namespace ovrin::browser {

std::string TabPage::URL(const Context& ctx) const {
  auto reply = under(ctx).Call("Target.getTargetInfo", {{"targetId", target_id_}});
  if (!reply) return {};
  return devtools::string_field(devtools::object_field(*reply, "targetInfo"), "url");
}

}  // namespace ovrin::browser
