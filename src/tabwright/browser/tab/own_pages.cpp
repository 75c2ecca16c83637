#include "tabwright/browser/tab/own_pages.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "base/quote.h"
#include "devtools/json_fields.h"

namespace ovrin::browser {

namespace json = boost::json;

std::optional<json::object> OwnPageRefused::json(const Error& self) const {
  return json::object{{"kind", "own_page"}, {"message", self.message()}};
}

Error ErrOwnPageTab(std::string_view tab_id) {
  return Error::of<OwnPageRefused>(fmt::format("tab {} shows one of Ovrin's own pages; agents cannot use it", tab_id));
}

Status refuseOwnAddress(const OwnSurface& surface, std::string_view url) {
  if (!surface.covers(url)) return {};
  return fail(Error::of<OwnPageRefused>("that address is one of Ovrin's own pages; agents cannot open it"));
}

Status refuseOwnFiles(const OwnSurface& surface, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    // The system would end the name at a NUL, past the check below.
    if (path.find('\0') != std::string::npos) return fail(fmt::format("{}: the path holds a NUL character", quote(path)));
    if (surface.holdsFile(path)) return fail(fmt::format("{} is inside Ovrin's data directory; it cannot be uploaded", path));
  }
  return {};
}

bool OwnPages::shown(const Context& ctx) const { return surface()->covers(page_.URL(ctx)); }

Status OwnPages::refuseHistoryStep(const Context& ctx, int steps) const {
  const auto direction = steps < 0 ? "back" : "forward";
  auto history = TRY_WRAP(page_.under(ctx).Call("Page.getNavigationHistory"), "reading the tab's history");
  const auto& entries = devtools::field(history, "entries");
  const auto index = static_cast<std::int64_t>(devtools::number_field(history, "currentIndex")) + steps;
  if (!entries.is_array() || index < 0 || index >= static_cast<std::int64_t>(entries.get_array().size())) return {};
  if (!surface()->covers(devtools::string_field(entries.get_array()[index], "url"))) return {};
  return fail(Error::of<OwnPageRefused>(
      fmt::format("going {} would show one of Ovrin's own pages; agents cannot open it", direction)));
}

}  // namespace ovrin::browser
