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

std::string_view formatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::JPEG: return "jpeg";
    case ImageFormat::Png: return "png";
    case ImageFormat::Webp: return "webp";
  }
  return "png";
}

Result<RgbImage> captureClip(const Page& page, double offset, double width, double height) {
  auto reply = TRY(page.Call("Page.captureScreenshot",
                             {{"format", "jpeg"},
                              {"quality", kPieceQuality},
                              {"clip", {{"x", 0}, {"y", offset}, {"width", width}, {"height", height}, {"scale", 1}}}}));
  return decodeJPEG(TRY(base64Decode(stringField(reply, "data"))));
}

}  // namespace

Result<std::string> PageScreenshots::Screenshot(ImageFormat format, int quality) const {
  json::object params{{"format", formatName(format)}};
  if (format != ImageFormat::Png) params["quality"] = quality;
  const DrawingHold drawing(page_);
  auto reply = TRY(page_.Call("Page.captureScreenshot", std::move(params)));
  return base64Decode(stringField(reply, "data"));
}

Result<std::string> PageScreenshots::ScrollScreenshot(const ScrollScreenshotOptions& options) const {
  auto metrics = TRY(page_.Call("Page.getLayoutMetrics"));
  const auto& content = field(metrics, "cssContentSize");
  const auto& viewport = field(metrics, "cssVisualViewport");
  double width = numberField(viewport, "clientWidth");
  double viewportHeight = numberField(viewport, "clientHeight");
  if (!content.is_object() || !viewport.is_object() || viewportHeight <= 0) {
    return fail("failed to get css content size");
  }
  double targetHeight = numberField(content, "height");
  if (options.maxHeight > 0) targetHeight = std::min(targetHeight, static_cast<double>(options.maxHeight));
  auto wait = options.waitPerScroll == Clock::duration::zero() ? kDefaultWaitPerScroll : options.waitPerScroll;

  const DrawingHold drawing(page_);
  // Clips show only what the viewport shows, so the walk starts at the top.
  TRY_WRAP(page_.Evaluate({.script = "() => window.scrollTo(0, 0)"}), "scroll error");
  std::vector<RgbImage> clips;
  for (double offset = 0; offset < targetHeight; offset += viewportHeight) {
    clips.push_back(TRY(captureClip(page_, offset, width, std::min(viewportHeight, targetHeight - offset))));
    if (offset + viewportHeight >= targetHeight) break;
    // By script: a wheel turn waits for a frame that a page behind another
    // tab never draws, even while held drawing.
    TRY_WRAP(page_.Evaluate({.script = "(y) => window.scrollTo(0, y)", .args = {valueArg(offset + viewportHeight)}}),
             "scroll error");
    TRY_WRAP(waitDOMStable(page_, wait, 0), "WaitDOMStable error");
  }
  auto pageImage = TRY(stackVertically(clips));
  return encodeJPEG(pageImage, options.quality);
}

Result<std::string> PageScreenshots::RegionScreenshot(const ElementShape::Box& box, int quality) const {
  auto viewport = TRY(decodeJPEG(TRY(Screenshot(ImageFormat::JPEG, kPieceQuality))));
  // The box is in CSS pixels, the capture in device pixels.
  double cssWidth = numberOf(TRY(page_.Eval(page_functions::kViewportWidth)));
  double scale = cssWidth > 0 ? viewport.width / cssWidth : 1;
  auto piece = crop(viewport, static_cast<int>(std::lround(box.x * scale)), static_cast<int>(std::lround(box.y * scale)),
                    static_cast<int>(std::lround(box.width * scale)), static_cast<int>(std::lround(box.height * scale)));
  return encodeJPEG(piece, quality == 0 ? kDefaultElementQuality : quality);
}

}  // namespace ovrin::devtools
