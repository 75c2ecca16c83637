#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ovrin::devtools {

// Pixels as RGB, three bytes each, rows from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

Result<RgbImage> decodeJPEG(std::string_view jpeg);
// quality 1 to 100.
Result<std::string> encodeJPEG(const RgbImage& image, int quality);

// The part of image inside the rectangle, which is clamped to the image.
RgbImage crop(const RgbImage& image, int x, int y, int width, int height);
// The images one under the other; they must share one width.
Result<RgbImage> stackVertically(std::span<const RgbImage> images);

}  // namespace ovrin::devtools
