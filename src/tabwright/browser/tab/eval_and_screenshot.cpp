/*
 * Evaluates JavaScript in the page and takes screenshots, returning values as text and images as
 * base64. doScreenshot picks one of three kinds of image: an element, the full page by scrolling,
 * or the current view. An element is first resolved from its id through reading_, and frames_ maps
 * its position when it lives in another process's frame.
 */
#include <fmt/format.h>

#include "base/text.h"
#include "devtools/base64.h"
#include "devtools/element.h"
#include "tabwright/browser/tab/eval_text.h"
#include "tabwright/browser/tab/page_actions.h"

namespace ovrin::browser {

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
  // The full size is read before the resize, since the note reports it. Cutting through
  // truncate_utf8 avoids splitting a multi-byte character at the limit.
  const std::size_t whole = text.size();
  text.resize(truncate_utf8(text, kEvalTextLimit).size());
  return fmt::format("{}… (cut at {} of {})", text, format_bytes(kEvalTextLimit), format_bytes(whole));
}

}  // namespace

Result<std::string> PageActions::doEval(const Context& ctx, std::string_view expression) const {
  // The input becomes the operand of a return, so it must be an expression, not statements:
  // document.title turns into async () => { return (document.title); }. The parentheses make {a:
  // 1} an object, and a promise is awaited.
  auto script = fmt::format("async () => {{ return ({}); }}", expression);
  auto remote = TRY_WRAP(page_.under(ctx).Evaluate({.script = script, .by_value = true, .await_promise = true, .user_gesture = true}), "evaluating JS");
  // A result such as undefined comes without a "value" field; it is treated as null and printed as
  // <nil>.
  const auto* value = remote.if_contains("value");
  return cutEvalText(evalValueText(value != nullptr ? *value : boost::json::value()));
}

// An element in a frame of another process is cut from the page's capture
// at its box carried up to the page.
Result<std::string> PageActions::elementScreenshot(const Context& ctx, std::string_view id) const {
  auto element = TRY(reading_.resolveElement(ctx, id));
  const auto el = element.el.WithContext(ctx);
  if (el.page().target_id() == page_.targetID()) return el.Screenshot(kJpegQuality);
  // Scrolling comes before measuring, because it moves the box.
  TRY(el.ScrollIntoViewNoWait());
  auto box = TRY(el.ShownBox());
  auto corner = TRY(frames_.pointOnPage(ctx, el.page(), {.x = box.x, .y = box.y}));
  // Only the corner moves; width and height stay. A corner at (10, 20) in a frame whose content
  // starts at (100, 50) becomes (110, 70).
  box.x = corner.x;
  box.y = corner.y;
  return page_.under(ctx).RegionScreenshot(box, kJpegQuality);
}

Result<std::string> PageActions::doScreenshot(const Context& ctx, const ScreenshotOpts& options) const {
  // An element takes precedence over Full when both are set.
  if (!options.Element.empty()) {
    auto image = TRY_WRAP(elementScreenshot(ctx, options.Element), "capturing element screenshot");
    return devtools::base64_encode(image);
  }
  if (options.Full) {
    // A MaxHeight of 0 means the default cap of 12000.
    int cap = options.MaxHeight == 0 ? kFullPageHeightCap : options.MaxHeight;
    auto image = TRY_WRAP(page_.under(ctx).ScrollScreenshot(
                              {.quality = kJpegQuality, .max_height = cap, .wait_per_scroll = kWaitPerScroll}),
                          "capturing full-page screenshot");
    return devtools::base64_encode(image);
  }
  auto image = TRY_WRAP(page_.under(ctx).Screenshot(devtools::ImageFormat::jpeg, kJpegQuality), "capturing screenshot");
  return devtools::base64_encode(image);
}

}  // namespace ovrin::browser
