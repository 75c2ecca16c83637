#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "devtools/geometry.h"
#include "devtools/page.h"

namespace ovrin::devtools {

enum class ImageFormat { JPEG, Png, Webp };

struct ScrollScreenshotOptions {
  int quality = 80;
  int maxHeight = 0;  // 0 or less: the whole page
  Clock::duration waitPerScroll = {};  // zero means 300 ms
};

// Images of a page, under the page's context.
class PageScreenshots {
 public:
  explicit PageScreenshots(Page page) : page_(std::move(page)) {}

  // The viewport as image bytes.
  Result<std::string> Screenshot(ImageFormat format, int quality) const;
  // A JPEG of a box of the viewport, in CSS pixels; quality 0 for the default.
  Result<std::string> RegionScreenshot(const ElementShape::Box& box, int quality) const;
  // The whole page, scrolled clip by clip and stitched, as JPEG bytes.
  Result<std::string> ScrollScreenshot(const ScrollScreenshotOptions& options) const;

 private:
  Page page_;
};

}  // namespace ovrin::devtools
