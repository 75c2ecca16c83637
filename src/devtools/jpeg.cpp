/*
 * Converts between JPEG data and raw RGB through TurboJPEG, and cuts and stacks the raw images.
 * Everything here relies on rows without padding: pixels holds width * height * 3 bytes, and
 * callers who build an image themselves must keep to that. Library failures come back as errors,
 * while crop has no error and may return an empty image.
 */
#include "devtools/jpeg.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <turbojpeg.h>

namespace ovrin::devtools {
namespace {

constexpr int kBytesPerPixel = 3;

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct BufferFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// With a null handle TurboJPEG gives its last global error, which is what a failed init needs.
Error jpegError(std::string_view step, void* handle) {
  return Error(fmt::format("{} jpeg: {}", step, tjGetErrorStr2(handle)));
}

std::size_t rowBytes(int width) { return static_cast<std::size_t>(width) * kBytesPerPixel; }

}  // namespace

Result<RgbImage> decodeJPEG(std::string_view jpeg) {
  Handle handle(tjInitDecompress());
  if (!handle) return fail(jpegError("starting to decode", nullptr));
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  auto size = static_cast<unsigned long>(jpeg.size());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  // The header comes first because its dimensions size the pixel buffer.
  if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
    return fail(jpegError("reading", handle.get()));
  }
  RgbImage image{width, height, std::vector<unsigned char>(rowBytes(width) * static_cast<std::size_t>(height))};
  // The 0 after width is the pitch and means tightly packed rows.
  if (tjDecompress2(handle.get(), data, size, image.pixels.data(), width, 0, height, TJPF_RGB, 0) != 0) {
    return fail(jpegError("decoding", handle.get()));
  }
  return image;
}

Result<std::string> encodeJPEG(const RgbImage& image, int quality) {
  if (image.width <= 0 || image.height <= 0) return fail("encoding jpeg: the image is empty");
  Handle handle(tjInitCompress());
  if (!handle) return fail(jpegError("starting to encode", nullptr));
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  // With raw null, TurboJPEG allocates the output itself. Quality is clamped, so 0 becomes 1 and
  // 150 becomes 100.
  int status = tjCompress2(handle.get(), image.pixels.data(), image.width, 0, image.height, TJPF_RGB, &raw, &size,
                           TJSAMP_420, std::clamp(quality, 1, 100), 0);
  // Takes ownership before the status check, so a failed encode frees the buffer too.
  std::unique_ptr<unsigned char, BufferFree> buffer(raw);
  if (status != 0) return fail(jpegError("encoding", handle.get()));
  return std::string(reinterpret_cast<const char*>(buffer.get()), size);
}

RgbImage crop(const RgbImage& image, int x, int y, int width, int height) {
  int left = std::clamp(x, 0, image.width);
  int top = std::clamp(y, 0, image.height);
  // Clamping from left keeps the width from going negative. In an image 100 wide, x = -10 with
  // width 30 gives 0 to 20, and x = 120 gives 100 to 100, an empty crop.
  int right = std::clamp(x + width, left, image.width);
  int bottom = std::clamp(y + height, top, image.height);
  RgbImage out{right - left, bottom - top, {}};
  out.pixels.reserve(rowBytes(out.width) * static_cast<std::size_t>(out.height));
  for (int row = top; row < bottom; ++row) {
    // In an image 100 wide, row 2 from left 5 starts at byte 600 + 15 = 615.
    auto start = image.pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes(image.width) * row + rowBytes(left));
    out.pixels.insert(out.pixels.end(), start, start + static_cast<std::ptrdiff_t>(rowBytes(out.width)));
  }
  return out;
}

Result<RgbImage> stackVertically(std::span<const RgbImage> images) {
  if (images.empty()) return fail("stacking images: none given");
  // The first image sets the width; the height starts at 0 because the loop adds the first image
  // as well.
  RgbImage out{images.front().width, 0, {}};
  for (const auto& image : images) {
    if (image.width != out.width) {
      return fail(fmt::format("stacking images: widths differ ({} and {})", out.width, image.width));
    }
    out.height += image.height;
    out.pixels.insert(out.pixels.end(), image.pixels.begin(), image.pixels.end());
  }
  return out;
}

}  // namespace ovrin::devtools
