/*
 * Runs a tab's navigation, pause and scroll steps, each bound to the caller's context through
 * page_.under(ctx), and answers with a short text for the agent. Navigations go through the page
 * waits before they return, so what is read next shows the settled page.
 */
#include <cmath>

#include <fmt/format.h>

#include "devtools/json_fields.h"
#include "tabwright/browser/tab/page_actions.h"

namespace ovrin::browser {

namespace {

// Pixels to scroll when the window cannot be queried or reports no height.
constexpr int kDefaultPageStep = 600;

// The page's main scroller: the first large vertical scroller up from the
// viewport's centre, else the document's. Small ones (code blocks, maps)
// are passed over. "instant" overrides smooth scrolling, so the position
// read next is final.
constexpr std::string_view kScrollFunction = R"JS((px) => {
  const h = window.innerHeight;
  let scroller = null;
  for (let el = document.elementFromPoint(window.innerWidth / 2, h / 2); el; el = el.parentElement) {
    const overflow = getComputedStyle(el).overflowY;
    if (el.scrollHeight > el.clientHeight && (overflow === 'auto' || overflow === 'scroll') &&
        el.clientHeight >= h / 3) {
      scroller = el;
      break;
    }
  }
  scroller = scroller || document.scrollingElement || document.documentElement;
  const before = scroller.scrollTop;
  scroller.scrollBy({top: px, behavior: 'instant'});
  return scroller.scrollTop - before;
})JS";

}  // namespace

Result<std::string> PageActions::doOpen(const Context& ctx, const std::string& url) const {
  auto page = page_.under(ctx);
  // Passed as a callback because waitPageLoad must start listening for the load event before the
  // navigation begins.
  TRY_WRAP(waits_.waitPageLoad(ctx, [&] { return page.NavigateWithResult(url); }), fmt::format("navigating to {}", url));
  return std::string("ok");
}

Result<std::string> PageActions::doNavigate(const Context& ctx, std::string_view failure,
                                            Status (devtools::Page::*step)() const) const {
  TRY_WRAP((page_.under(ctx).*step)(), failure);
  waits_.waitPageSettle(ctx);
  return std::string("ok");
}

Status PageActions::doActivate(const Context& ctx) const {
  TRY_WRAP(page_.under(ctx).Activate(), "activating tab");
  return {};
}

Result<std::string> PageActions::doWait(const Context& ctx, Clock::duration length) const {
  // A zero or negative length returns "ok" at once; a sleep cut short by the context returns its
  // error.
  if (length.count() > 0) TRY(ctx.sleep(length));
  return std::string("ok");
}

Result<std::string> PageActions::doScrollPage(const Context& ctx, bool up) const {
  auto window = page_.under(ctx).GetWindow();
  int step = window && window->height ? *window->height : kDefaultPageStep;
  return doScroll(ctx, up ? -step : step);
}

Result<std::string> PageActions::doScroll(const Context& ctx, int pixels) const {
  // The script returns the distance really moved, not the one asked for: 600 requested with 250
  // left gives "scrolled 250px", and upward moves are negative.
  auto moved = TRY_WRAP(page_.under(ctx).Eval(kScrollFunction, {devtools::value_arg(pixels)}), "scrolling");
  // Truncates toward zero, so a move of 0.6 pixels counts as no scroll.
  auto distance = static_cast<long long>(std::trunc(devtools::number_of(moved)));
  if (distance == 0) return std::string("no scroll applied (already at edge?)");
  return fmt::format("scrolled {}px", distance);
}

}  // namespace ovrin::browser
