/*
 * Checks the two hex helpers: random_hex must give two digits per byte and a new value on each
 * call, and to_hex must keep leading zeros and byte order.
 */
#include "base/random.h"

#include <gtest/gtest.h>

#include <array>

namespace ovrin {
namespace {

TEST(RandomHex, GivesTwoLowercaseHexDigitsPerByteAndDiffersEachCall) {
  auto first = random_hex(16);
  auto second = random_hex(16);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
  // A chance match of two 16-byte values is negligible, so equality here means repeated output.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(random_hex(0).value(), "");
}

TEST(ToHex, WritesEachByteAsTwoLowercaseDigits) {
  const std::array<unsigned char, 5> bytes = {0x00, 0x0f, 0xa0, 0x9b, 0xff};
  EXPECT_EQ(to_hex(bytes), "000fa09bff");
  EXPECT_EQ(to_hex({}), "");
}

}  // namespace
}  // namespace ovrin
