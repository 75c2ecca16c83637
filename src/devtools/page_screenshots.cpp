#include "devtools/page_screenshots.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "devtools/base64.h"
#include "devtools/drawing_hold.h"
#include "devtools/errors.h"
#include "devtools/jpeg.h"
#include "devtools/json_fields.h"
#include "devtools/page_activity.h"
#include "devtools/page_functions.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

constexpr Clock::duration kDefaultWaitPerScroll = 300ms;
constexpr int kDefaultElementQuality = 80;
// Pieces are decoded and encoded again; capturing them at full quality
// leaves the caller's quality the only loss.
constexpr int kPieceQuality = 100;

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::jpeg: return "jpeg";
    case ImageFormat::png: return "png";
    case ImageFormat::webp: return "webp";
  }
  return "png";
}

Result<RgbImage> capture_clip(const Page& page, double offset, double width, double height) {
  auto reply = TRY(page.Call("Page.captureScreenshot",
                             {{"format", "jpeg"},
                              {"quality", kPieceQuality},
                              {"clip", {{"x", 0}, {"y", offset}, {"width", width}, {"height", height}, {"scale", 1}}}}));
  return decode_jpeg(TRY(base64_decode(string_field(reply, "data"))));
}

}  // namespace

Result<std::string> PageScreenshots::Screenshot(ImageFormat format, int quality) const {
  json::object params{{"format", format_name(format)}};
  if (format != ImageFormat::png) params["quality"] = quality;
  const DrawingHold drawing(page_);
  auto reply = TRY(page_.Call("Page.captureScreenshot", std::move(params)));
  return base64_decode(string_field(reply, "data"));
}

Result<std::string> PageScreenshots::ScrollScreenshot(const ScrollScreenshotOptions& options) const {
  auto metrics = TRY(page_.Call("Page.getLayoutMetrics"));
  const auto& content = field(metrics, "cssContentSize");
  const auto& viewport = field(metrics, "cssVisualViewport");
  double width = number_field(viewport, "clientWidth");
  double viewport_height = number_field(viewport, "clientHeight");
  if (!content.is_object() || !viewport.is_object() || viewport_height <= 0) {
    return fail("failed to get css content size");
  }
  double target_height = number_field(content, "height");
  if (options.max_height > 0) target_height = std::min(target_height, static_cast<double>(options.max_height));
  auto wait = options.wait_per_scroll == Clock::duration::zero() ? kDefaultWaitPerScroll : options.wait_per_scroll;

  const DrawingHold drawing(page_);
  // Clips show only what the viewport shows, so the walk starts at the top.
  TRY_WRAP(page_.Evaluate({.script = "() => window.scrollTo(0, 0)"}), "scroll error");
  std::vector<RgbImage> clips;
  for (double offset = 0; offset < target_height; offset += viewport_height) {
    clips.push_back(TRY(capture_clip(page_, offset, width, std::min(viewport_height, target_height - offset))));
    if (offset + viewport_height >= target_height) break;
    // By script: a wheel turn waits for a frame that a page behind another
    // tab never draws, even while held drawing.
    TRY_WRAP(page_.Evaluate({.script = "(y) => window.scrollTo(0, y)", .args = {value_arg(offset + viewport_height)}}),
             "scroll error");
    TRY_WRAP(waitDOMStable(page_, wait, 0), "WaitDOMStable error");
  }
  auto page_image = TRY(stack_vertically(clips));
  return encode_jpeg(page_image, options.quality);
}

Result<std::string> PageScreenshots::RegionScreenshot(const ElementShape::Box& box, int quality) const {
  auto viewport = TRY(decode_jpeg(TRY(Screenshot(ImageFormat::jpeg, kPieceQuality))));
  // The box is in CSS pixels, the capture in device pixels.
  double css_width = number_of(TRY(page_.Eval(page_functions::kViewportWidth)));
  double scale = css_width > 0 ? viewport.width / css_width : 1;
  auto piece = crop(viewport, static_cast<int>(std::lround(box.x * scale)), static_cast<int>(std::lround(box.y * scale)),
                    static_cast<int>(std::lround(box.width * scale)), static_cast<int>(std::lround(box.height * scale)));
  return encode_jpeg(piece, quality == 0 ? kDefaultElementQuality : quality);
}

}  // namespace ovrin::devtools
