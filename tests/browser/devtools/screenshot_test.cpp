/*
 * Takes screenshots of a page painted in coloured bands, decodes them and checks size and colour
 * at chosen points. Captures pass through decoded, which yields raw pixels, and pixel and
 * looksLike then compare one point with the expected colour within a tolerance. The tests cover
 * the viewport, the whole page, with and without a height limit, and one element at two pixel
 * densities.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "browser/browser_fixture.h"
#include "devtools/element.h"
#include "devtools/jpeg.h"
#include "devtools/json_fields.h"
#include "devtools/page_screenshots.h"

namespace ovrin::test {
namespace {

using devtools::RgbImage;

using ScreenshotTest = DevtoolsTest;

struct Rgb {
  int r, g, b;
};

// Rows lie one after another with three bytes per pixel. In an image 800 wide, the point (300,
// 500) starts at (500 * 800 + 300) * 3 = 1200900. The point must lie inside the image; nothing
// here checks it.
Rgb pixel(const RgbImage& image, int x, int y) {
  auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 3;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// JPEG changes colours a little.
::testing::AssertionResult looksLike(Rgb got, Rgb wanted) {
  // Each channel may be off by at most 39, so a wanted 255 accepts 216 to 255 and a wanted 0
  // accepts 0 to 39. Pure red, green and blue stay far apart.
  if (std::abs(got.r - wanted.r) < 40 && std::abs(got.g - wanted.g) < 40 && std::abs(got.b - wanted.b) < 40) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "rgb(" << got.r << ", " << got.g << ", " << got.b << ")";
}

// Throws because ASSERT cannot be used in a function that returns a value; GoogleTest reports the
// exception as a failure of the test.
RgbImage decoded(const Result<std::string>& jpeg) {
  if (!jpeg) throw std::runtime_error(jpeg.error().Message());
  auto image = devtools::decodeJPEG(*jpeg);
  if (!image) throw std::runtime_error(image.error().Message());
  return *image;
}

TEST_F(ScreenshotTest, ViewportCaptureHasTheViewportsSize) {
  auto page = open("/devtools/bands.html");
  // The size is asked of the page, so the test does not depend on how large the window is.
  auto size = page.Eval("() => [innerWidth, innerHeight]");
  ASSERT_TRUE(size);
  auto image = decoded(page.Screenshots().Screenshot(devtools::ImageFormat::JPEG, 80));
  EXPECT_EQ(image.width, size->as_array()[0].to_number<int>());
  EXPECT_EQ(image.height, size->as_array()[1].to_number<int>());
  EXPECT_TRUE(looksLike(pixel(image, 10, 10), {255, 0, 0}));

  auto png = page.Screenshots().Screenshot(devtools::ImageFormat::Png, 0);
  ASSERT_TRUE(png) << png.error().Message();
  // A PNG file starts with one non-ASCII byte followed by these three letters.
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

TEST_F(ScreenshotTest, FullPageCaptureIsOneImageOfThePagesHeight) {
  auto page = open("/devtools/bands.html");
  auto image = decoded(page.Screenshots().ScrollScreenshot({.quality = 80}));

  // The points below fall in the three bands of the 3000 px page; the one at 2990 shows that the
  // image is filled to its end.
  EXPECT_EQ(image.height, 3000);
  EXPECT_TRUE(looksLike(pixel(image, 300, 500), {255, 0, 0}));
  EXPECT_TRUE(looksLike(pixel(image, 300, 1500), {0, 255, 0}));
  EXPECT_TRUE(looksLike(pixel(image, 300, 2500), {0, 0, 255}));
  EXPECT_TRUE(looksLike(pixel(image, 300, 2990), {0, 0, 255}));

  auto capped = decoded(page.Screenshots().ScrollScreenshot({.quality = 80, .maxHeight = 1200}));
  EXPECT_EQ(capped.height, 1200);
  // The limit cuts off the bottom and does not scale the page: row 1150 is still in the second,
  // green band.
  EXPECT_TRUE(looksLike(pixel(capped, 300, 1150), {0, 255, 0}));
}

TEST_F(ScreenshotTest, ElementCaptureIsCroppedToItsBoxInDevicePixels) {
  auto page = open("/devtools/bands.html");
  auto box = page.Evaluate({.script = "() => document.getElementById('box')"});
  ASSERT_TRUE(box);
  auto element = page.ElementFromObject(*box);
  ASSERT_TRUE(element) << element.error().Message();

  auto image = decoded(element->Screenshot(0));
  EXPECT_EQ(image.width, 120);
  EXPECT_EQ(image.height, 80);
  EXPECT_TRUE(looksLike(pixel(image, 60, 40), {0, 0, 255}));

  ASSERT_TRUE(page.Call("Emulation.setDeviceMetricsOverride",
                        {{"width", 800}, {"height", 600}, {"deviceScaleFactor", 2}, {"mobile", false}}));
  // At a device scale factor of 2 the box of 120 by 80 CSS pixels becomes 240 by 160.
  auto sharp = decoded(element->Screenshot(90));
  EXPECT_EQ(sharp.width, 240);
  EXPECT_EQ(sharp.height, 160);
  // A point close to the corner catches a crop whose origin was not scaled along with its size.
  EXPECT_TRUE(looksLike(pixel(sharp, 5, 5), {0, 0, 255}));
}

}  // namespace
}  // namespace ovrin::test
