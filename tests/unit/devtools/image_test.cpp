/*
 * Checks base64 in both directions against known pairs, and the JPEG helpers on generated
 * gradients. Each gradient pixel encodes its own position, so a row or column taken from the wrong
 * place shows in the bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devtools/base64.h"
#include "devtools/jpeg.h"

namespace ovrin::devtools {
namespace {

TEST(Base64Test, RoundTripsAndRefusesWhatIsNotBase64) {
  // The last input holds a zero byte, so its length is given: built from the bare literal, the
  // string would stop before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\x10", 3), "/wAQ"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64Encode(bytes), text);
    auto decoded = base64Decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, bytes);
  }
  // A stray character after a complete group is refused, and so is a lone character, whose 6 bits
  // cannot fill a byte.
  EXPECT_FALSE(base64Decode("Zm9v!"));
  EXPECT_FALSE(base64Decode("Z"));
}

// An image whose pixels say where they are: red grows to the right, green downwards.
RgbImage gradient(int width, int height, int greenOffset = 0) {
  // Pixels lie row by row, three bytes each in the order red, green, blue; the index arithmetic in
  // the checks relies on this.
  RgbImage image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels.push_back(static_cast<unsigned char>(x * 255 / width));
      image.pixels.push_back(static_cast<unsigned char>((y + greenOffset) % 256));
      image.pixels.push_back(0);
    }
  }
  return image;
}

TEST(JPEGTest, CropsStacksAndSurvivesEncoding) {
  auto top = gradient(64, 40);
  // The offset carries green on from 40, where the top image stops, so the stacked rows equal one
  // 64-row gradient.
  auto bottom = gradient(64, 24, 40);
  auto stacked = stackVertically(std::vector{top, bottom});
  ASSERT_TRUE(stacked);
  EXPECT_EQ(stacked->height, 64);
  EXPECT_EQ(stacked->pixels, gradient(64, 64).pixels);

  auto piece = crop(*stacked, 10, 20, 30, 100);  // runs past the bottom: clamped
  EXPECT_EQ(piece.width, 30);
  // 64 rows less the 20 skipped leave 44 of the 100 asked for.
  EXPECT_EQ(piece.height, 44);
  EXPECT_EQ(piece.pixels[0], (*stacked).pixels[(20 * 64 + 10) * 3]);
  // A left edge beyond the 64 columns leaves nothing to cut, which gives an empty image.
  EXPECT_EQ(crop(*stacked, 100, 0, 10, 10).width, 0);

  auto mismatched = stackVertically(std::vector{top, gradient(32, 8)});
  ASSERT_FALSE(mismatched);
  EXPECT_EQ(mismatched.error().Message(), "stacking images: widths differ (64 and 32)");

  auto jpeg = encodeJPEG(*stacked, 95);
  ASSERT_TRUE(jpeg) << jpeg.error().Message();
  auto decoded = decodeJPEG(*jpeg);
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(decoded->width, 64);
  EXPECT_EQ(decoded->height, 64);
  // JPEG loses detail, so the green byte at row 50, column 32 only has to come back near its
  // original 50.
  EXPECT_NEAR(decoded->pixels[(50 * 64 + 32) * 3 + 1], 50, 8);

  EXPECT_FALSE(encodeJPEG(RgbImage{}, 80));
  EXPECT_FALSE(decodeJPEG("not a jpeg"));
}

}  // namespace
}  // namespace ovrin::devtools
