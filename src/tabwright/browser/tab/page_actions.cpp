/*
 * Carries out an agent's page-level actions: opening, moving through history, waiting, scrolling,
 * evaluating script and taking screenshots. Each action binds the page to the caller's context, so
 * cancellation reaches the browser calls, and wraps failures with the step that failed. Results
 * are short texts, except for eval, which returns the value as text, and screenshots, which return
 * base64. Element screenshots also use the reading and frames helpers to find the element and
 * place it on the page.
 */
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

// Pixels scrolled per page step when the window's height cannot be read.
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

Result<std::string> PageActions::DoOpen(const Context& ctx, const std::string& url) const {
  auto page = page_.Under(ctx);
  // The navigation is handed to the wait as a callback instead of being run first, since a load
  // that finished before the wait began could be missed.
  TRY_WRAP(waits_.WaitPageLoad(ctx, [&] { return page.Navigation().NavigateWithResult(url); }), fmt::format("navigating to {}", url));
  return std::string("ok");
}

// The step is a pointer to a PageNavigation method, so one body serves several kinds of move;
// failure is the text put before an error.
Result<std::string> PageActions::DoNavigate(const Context& ctx, std::string_view failure,
                                            Status (devtools::PageNavigation::*step)() const) const {
  TRY_WRAP((page_.Under(ctx).Navigation().*step)(), failure);
  waits_.WaitPageSettle(ctx);
  return std::string("ok");
}

Status PageActions::DoActivate(const Context& ctx) const {
  TRY_WRAP(page_.Under(ctx).Activate(), "activating tab");
  return {};
}

Result<std::string> PageActions::DoWait(const Context& ctx, Clock::duration length) const {
  // A zero or negative length returns at once; a context that ends during the sleep turns into an
  // error.
  if (length.count() > 0) TRY(ctx.Sleep(length));
  return std::string("ok");
}

Result<std::string> PageActions::DoScrollPage(const Context& ctx, bool up) const {
  auto window = page_.Under(ctx).GetWindow();
  // Both the call and the height may be missing, and either case falls back to the default. With a
  // height of 900, up scrolls by -900 and down by 900.
  int step = window && window->height ? *window->height : kDefaultPageStep;
  return DoScroll(ctx, up ? -step : step);
}

Result<std::string> PageActions::DoScroll(const Context& ctx, int pixels) const {
  auto moved = TRY_WRAP(page_.Under(ctx).Eval(kScrollFunction, {devtools::valueArg(pixels)}), "scrolling");
  // The script returns the distance really moved, which is less than asked near an edge. Fractions
  // are dropped toward zero, so 0.6 counts as no scroll and -299.5 reads as -299px.
  auto distance = static_cast<long long>(std::trunc(devtools::numberOf(moved)));
  if (distance == 0) return std::string("no scroll applied (already at edge?)");
  return fmt::format("scrolled {}px", distance);
}

namespace {

using namespace std::chrono_literals;

constexpr int kJPEGQuality = 80;
constexpr int kFullPageHeightCap = 12000;
constexpr Clock::duration kWaitPerScroll = 500ms;
// An agent reads an eval's value as text in its answer: past this it gets
// the start and the size of the rest.
constexpr std::size_t kEvalTextLimit = 1024 * 1024;

std::string cutEvalText(std::string text) {
  if (text.size() <= kEvalTextLimit) return text;
  // Taken before the resize, because the note states the size of the uncut text. A text of exactly
  // kEvalTextLimit bytes is returned whole.
  const std::size_t whole = text.size();
  text.resize(truncateUTF8(text, kEvalTextLimit).size());
  return fmt::format("{}… (cut at {} of {})", text, formatBytes(kEvalTextLimit), formatBytes(whole));
}

}  // namespace

Result<std::string> PageActions::DoEval(const Context& ctx, std::string_view expression) const {
  // The parentheses make the input a single expression, so {a: 1} is an object and not a block,
  // while a list of statements is a syntax error. The async wrapper lets the expression use await,
  // and awaitPromise waits for its result.
  auto script = fmt::format("async () => {{ return ({}); }}", expression);
  auto remote = TRY_WRAP(page_.Under(ctx).Evaluate({.script = script, .byValue = true, .awaitPromise = true, .userGesture = true}), "evaluating JS");
  // The protocol leaves the value out for undefined, which then prints as <nil>, the same as null.
  const auto* value = remote.if_contains("value");
  return cutEvalText(evalValueText(value != nullptr ? *value : boost::json::value()));
}

// An element in a frame of another process is cut from the page's capture
// at its box carried up to the page.
Result<std::string> PageActions::elementScreenshot(const Context& ctx, std::string_view id) const {
  auto element = TRY(reading_.ResolveElement(ctx, id));
  const auto el = element.el.WithContext(ctx);
  // An element in the page's own target needs no change of coordinates and is captured directly.
  if (el.GetPage().TargetID() == page_.TargetID()) return el.Screenshot(kJPEGQuality);
  // Scrolling comes before the box is read, since it changes the element's position in its frame.
  TRY(el.Actions().ScrollIntoViewNoWait());
  auto box = TRY(el.ShownBox());
  // Only the corner is carried up; width and height stay as measured in the frame. The climb fails
  // when an iframe on the way does not show that corner, and then no image is taken.
  auto corner = TRY(frames_.PointOnPage(ctx, el.GetPage(), {.x = box.x, .y = box.y}));
  box.x = corner.x;
  box.y = corner.y;
  return page_.Under(ctx).Screenshots().RegionScreenshot(box, kJPEGQuality);
}

Result<std::string> PageActions::DoScreenshot(const Context& ctx, const ScreenshotOpts& options) const {
  // An element takes precedence over full, and with neither set the plain capture at the end is
  // used.
  if (!options.element.empty()) {
    auto image = TRY_WRAP(elementScreenshot(ctx, options.element), "capturing element screenshot");
    return devtools::base64Encode(image);
  }
  if (options.full) {
    // A maxHeight of 0 means unset and gives the cap of 12000; any other value is passed on as it
    // is.
    int cap = options.maxHeight == 0 ? kFullPageHeightCap : options.maxHeight;
    auto image = TRY_WRAP(page_.Under(ctx).Screenshots().ScrollScreenshot(
                              {.quality = kJPEGQuality, .maxHeight = cap, .waitPerScroll = kWaitPerScroll}),
                          "capturing full-page screenshot");
    return devtools::base64Encode(image);
  }
  auto image = TRY_WRAP(page_.Under(ctx).Screenshots().Screenshot(devtools::ImageFormat::JPEG, kJPEGQuality),
                        "capturing screenshot");
  return devtools::base64Encode(image);
}

}  // namespace ovrin::browser
