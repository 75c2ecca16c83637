#include <cmath>

#include <fmt/format.h>

#include "base/duration.h"
#include "base/quote.h"
#include "devtools/json_fields.h"
#include "tabwright/browser/browser.h"
#include "tabwright/browser/tab/tab.h"

namespace ovrin::browser {

namespace {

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

Result<ActionResult> Tab::Open(const Context& ctx, std::string_view url) {
  TRY(checkURL(url));
  return act(ctx, "open", [this, url = std::string(url)](const Context& op_ctx) { return doOpen(op_ctx, url); });
}

Result<std::string> Tab::doOpen(const Context& ctx, const std::string& url) const {
  auto page = page_under(ctx);
  auto opened = waitPageLoad(ctx, [&] { return page.NavigateWithResult(url); });
  if (!opened) return fail(Error::wrap(fmt::format("navigating to {}", url), std::move(opened).error()));
  return std::string("ok");
}

// Back, forward and reload: one page step, then the settle wait.
Result<ActionResult> Tab::navigateAndSettle(const Context& ctx, std::string_view name, std::string_view failure,
                                            Status (devtools::Page::*step)() const) {
  return act(ctx, name, [this, failure = std::string(failure), step](const Context& op_ctx) -> Result<std::string> {
    auto moved = (page_under(op_ctx).*step)();
    if (!moved) return fail(Error::wrap(failure, std::move(moved).error()));
    waitPageSettle(op_ctx);
    return std::string("ok");
  });
}

Result<ActionResult> Tab::Back(const Context& ctx) {
  return navigateAndSettle(ctx, "back", "navigating back", &devtools::Page::NavigateBack);
}

Result<ActionResult> Tab::Forward(const Context& ctx) {
  return navigateAndSettle(ctx, "forward", "navigating forward", &devtools::Page::NavigateForward);
}

Result<ActionResult> Tab::Reload(const Context& ctx) {
  return navigateAndSettle(ctx, "reload", "reloading page", &devtools::Page::Reload);
}

Result<ActionResult> Tab::Activate(const Context& ctx) {
  return act(ctx, "activate", [this](const Context& op_ctx) -> Result<std::string> {
    TRY(doActivate(op_ctx));
    return std::string("ok");
  });
}

Status Tab::doActivate(const Context& ctx) const {
  auto activated = page_under(ctx).Activate();
  if (!activated) return fail(Error::wrap("activating tab", std::move(activated).error()));
  return {};
}

Result<ActionResult> Tab::Wait(const Context& ctx, std::string_view duration) {
  auto length = parse_duration(duration);
  if (!length) {
    auto message = fmt::format("invalid duration {}: {}", quote(duration), length.error().message());
    return fail(Error::with_cause(std::move(message), std::move(length).error()));
  }
  return act(ctx, "wait", [length = *length](const Context& op_ctx) -> Result<std::string> {
    if (length.count() > 0) TRY(op_ctx.sleep(length));
    return std::string("ok");
  });
}

Result<ActionResult> Tab::Scroll(const Context& ctx, int pixels) {
  return act(ctx, "scroll", [this, pixels](const Context& op_ctx) { return doScroll(op_ctx, pixels); });
}

Result<ActionResult> Tab::ScrollPage(const Context& ctx, bool up) {
  return act(ctx, "scroll", [this, up](const Context& op_ctx) {
    auto window = page_under(op_ctx).GetWindow();
    int step = window && window->height ? *window->height : kDefaultPageStep;
    return doScroll(op_ctx, up ? -step : step);
  });
}

Result<std::string> Tab::doScroll(const Context& ctx, int pixels) const {
  auto moved = page_under(ctx).Eval(kScrollFunction, {devtools::value_arg(pixels)});
  if (!moved) return fail(Error::wrap("scrolling", std::move(moved).error()));
  auto distance = static_cast<long long>(std::trunc(devtools::number_of(*moved)));
  if (distance == 0) return std::string("no scroll applied (already at edge?)");
  return fmt::format("scrolled {}px", distance);
}

}  // namespace ovrin::browser
