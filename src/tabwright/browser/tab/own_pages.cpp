#include "tabwright/browser/tab/own_pages.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "base/quote.h"
#include "devtools/json_fields.h"

namespace ovrin::browser {

namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

constexpr Clock::duration kDocumentReadBudget = 2s;

}  // namespace

std::optional<json::object> OwnPageRefused::JSON(const Error& self) const {
  return json::object{{"kind", "own_page"}, {"message", self.Message()}};
}

Error ErrOwnPageTab(std::string_view tabID) {
  return Error::Of<OwnPageRefused>(fmt::format("tab {} shows one of Ovrin's own pages; agents cannot use it", tabID));
}

Status refuseOwnAddress(const OwnSurface& surface, std::string_view url) {
  if (!surface.Covers(url)) return {};
  return fail(Error::Of<OwnPageRefused>("that address is one of Ovrin's own pages; agents cannot open it"));
}

Status refuseOwnFiles(const OwnSurface& surface, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    // The system would end the name at a NUL, past the check below.
    if (path.find('\0') != std::string::npos) return fail(fmt::format("{}: the path holds a NUL character", quote(path)));
    if (surface.HoldsFile(path)) return fail(fmt::format("{} is inside Ovrin's data directory; it cannot be uploaded", path));
  }
  return {};
}

// By the target's address, which the browser answers itself, even while a
// dialog holds the page. That names the failed URL while the error page of
// a failed navigation shows (one into an own page that interception
// blocked, say), so an own address is checked against the main frame's
// document; a page that cannot say counts as one.
bool OwnPages::Shown(const Context& ctx) const { return ShownAt(ctx, page_.URL(ctx)); }

bool OwnPages::ShownAt(const Context& ctx, std::string_view targetURL) const {
  const auto surface = surface_();
  if (!surface->Covers(targetURL)) return false;
  auto bounded = withTimeout(ctx, kDocumentReadBudget);
  auto tree = page_.Under(bounded.ctx).Call("Page.getFrameTree");
  if (!tree) return true;
  const auto& frame = devtools::objectField(devtools::field(*tree, "frameTree"), "frame");
  return surface->Covers(devtools::stringField(frame, "url"));
}

Status OwnPages::RefuseHistoryStep(const Context& ctx, int steps) const {
  const auto direction = steps < 0 ? "back" : "forward";
  auto history = TRY_WRAP(page_.Under(ctx).Call("Page.getNavigationHistory"), "reading the tab's history");
  const auto& entries = devtools::field(history, "entries");
  const auto index = static_cast<std::int64_t>(devtools::numberField(history, "currentIndex")) + steps;
  if (!entries.is_array() || index < 0 || index >= static_cast<std::int64_t>(entries.get_array().size())) return {};
  if (!Surface()->Covers(devtools::stringField(entries.get_array()[index], "url"))) return {};
  return fail(Error::Of<OwnPageRefused>(
      fmt::format("going {} would show one of Ovrin's own pages; agents cannot open it", direction)));
}

}  // namespace ovrin::browser
