/*
 * Captures the page's DOM as a snapshot and waits until two captures, one interval apart, differ
 * by no more than a given share. Only the snapshots' string tables are compared, so a change that
 * leaves those tables alike passes as stable.
 */
#include <optional>
#include <string_view>
#include <vector>

#include "devtools/json_fields.h"
#include "devtools/lcs.h"
#include "devtools/page.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;

// Views into the snapshot's strings table, valid while the snapshot lives.
std::vector<std::string_view> strings_of(const json::object& snapshot) {
  std::vector<std::string_view> strings;
  if (const auto* table = field(snapshot, "strings").if_array()) {
    strings.reserve(table->size());
    for (const auto& item : *table) {
      // An item that is not a string becomes an empty view, which keeps later strings at their
      // index.
      const auto* text = item.if_string();
      strings.push_back(text != nullptr ? std::string_view(*text) : std::string_view());
    }
  }
  return strings;
}

}  // namespace

Result<json::object> Page::CaptureDOMSnapshot() const {
  TRY(Call("DOMSnapshot.enable"));
  auto reply = TRY(Call("DOMSnapshot.captureSnapshot", {{"computedStyles", json::array()}}));
  if (!reply.is_object()) return fail("DOMSnapshot.captureSnapshot gave no object");
  return json::object(std::move(reply.as_object()));
}

Status Page::WaitDOMStable(Clock::duration interval, double tolerated_difference) const {
  // Replaced by emplace: assigning would copy into the old snapshot's pool.
  std::optional<json::object> previous(TRY(CaptureDOMSnapshot()));
  for (;;) {
    // The context is the only limit on the loop: when it ends, the sleep fails and so does the
    // wait.
    TRY(ctx_.sleep(interval));
    auto current = TRY(CaptureDOMSnapshot());
    if (difference_share(strings_of(*previous), strings_of(current)) <= tolerated_difference) return {};
    // The newest capture becomes the base, so change is measured per interval and not since the
    // start.
    previous.emplace(std::move(current));
  }
}

}  // namespace ovrin::devtools
