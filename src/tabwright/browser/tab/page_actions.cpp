#include "tabwright/browser/tab/page_actions.h"

#include <cmath>

#include <fmt/format.h>

#include "base/text.h"
#include "devtools/base64.h"
#include "devtools/element.h"
#include "devtools/element_actions.h"
#include "devtools/json_fields.h"
#include "devtools/page_navigation.h"
#include "devtools/page_screenshots.h"
#include "tabwright/browser/tab/eval_text.h"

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

Result<std::string> PageActions::doOpen(const Context& ctx, const std::string& url) const {
  auto page = page_.under(ctx);
  TRY_WRAP(waits_.waitPageLoad(ctx, [&] { return page.navigation().NavigateWithResult(url); }), fmt::format("navigating to {}", url));
  return std::string("ok");
}

Result<std::string> PageActions::doNavigate(const Context& ctx, std::string_view failure,
                                            Status (devtools::PageNavigation::*step)() const) const {
  TRY_WRAP((page_.under(ctx).navigation().*step)(), failure);
  waits_.waitPageSettle(ctx);
  return std::string("ok");
}

Status PageActions::doActivate(const Context& ctx) const {
  TRY_WRAP(page_.under(ctx).Activate(), "activating tab");
  return {};
}

Result<std::string> PageActions::doWait(const Context& ctx, Clock::duration length) const {
  if (length.count() > 0) TRY(ctx.sleep(length));
  return std::string("ok");
}

Result<std::string> PageActions::doScrollPage(const Context& ctx, bool up) const {
  auto window = page_.under(ctx).GetWindow();
  int step = window && window->height ? *window->height : kDefaultPageStep;
  return doScroll(ctx, up ? -step : step);
}

Result<std::string> PageActions::doScroll(const Context& ctx, int pixels) const {
  auto moved = TRY_WRAP(page_.under(ctx).Eval(kScrollFunction, {devtools::value_arg(pixels)}), "scrolling");
  auto distance = static_cast<long long>(std::trunc(devtools::number_of(moved)));
  if (distance == 0) return std::string("no scroll applied (already at edge?)");
  return fmt::format("scrolled {}px", distance);
}

namespace {

using namespace std::chrono_literals;

constexpr int kJpegQuality = 80;
constexpr int kFullPageHeightCap = 12000;
constexpr Clock::duration kWaitPerScroll = 500ms;
// An agent reads an eval's value as text in its answer: past this it gets
// the start and the size of the rest.
constexpr std::size_t kEvalTextLimit = 1024 * 1024;

std::string cutEvalText(std::string text) {
  if (text.size() <= kEvalTextLimit) return text;
  const std::size_t whole = text.size();
  text.resize(truncate_utf8(text, kEvalTextLimit).size());
  return fmt::format("{}… (cut at {} of {})", text, format_bytes(kEvalTextLimit), format_bytes(whole));
}

}  // namespace

Result<std::string> PageActions::doEval(const Context& ctx, std::string_view expression) const {
  auto script = fmt::format("async () => {{ return ({}); }}", expression);
  auto remote = TRY_WRAP(page_.under(ctx).Evaluate({.script = script, .by_value = true, .await_promise = true, .user_gesture = true}), "evaluating JS");
  const auto* value = remote.if_contains("value");
  return cutEvalText(evalValueText(value != nullptr ? *value : boost::json::value()));
}

// An element in a frame of another process is cut from the page's capture
// at its box carried up to the page.
Result<std::string> PageActions::elementScreenshot(const Context& ctx, std::string_view id) const {
  auto element = TRY(reading_.resolveElement(ctx, id));
  const auto el = element.el.WithContext(ctx);
  if (el.page().target_id() == page_.targetID()) return el.Screenshot(kJpegQuality);
  TRY(el.actions().ScrollIntoViewNoWait());
  auto box = TRY(el.ShownBox());
  auto corner = TRY(frames_.pointOnPage(ctx, el.page(), {.x = box.x, .y = box.y}));
  box.x = corner.x;
  box.y = corner.y;
  return page_.under(ctx).screenshots().RegionScreenshot(box, kJpegQuality);
}

Result<std::string> PageActions::doScreenshot(const Context& ctx, const ScreenshotOpts& options) const {
  if (!options.Element.empty()) {
    auto image = TRY_WRAP(elementScreenshot(ctx, options.Element), "capturing element screenshot");
    return devtools::base64_encode(image);
  }
  if (options.Full) {
    int cap = options.MaxHeight == 0 ? kFullPageHeightCap : options.MaxHeight;
    auto image = TRY_WRAP(page_.under(ctx).screenshots().ScrollScreenshot(
                              {.quality = kJpegQuality, .max_height = cap, .wait_per_scroll = kWaitPerScroll}),
                          "capturing full-page screenshot");
    return devtools::base64_encode(image);
  }
  auto image = TRY_WRAP(page_.under(ctx).screenshots().Screenshot(devtools::ImageFormat::jpeg, kJpegQuality),
                        "capturing screenshot");
  return devtools::base64_encode(image);
}

}  // namespace ovrin::browser
