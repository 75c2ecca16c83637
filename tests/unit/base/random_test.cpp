/*
 * Checks that randomHex and toHex give two lowercase hex digits for each byte, and an empty string
 * for no bytes.
 */
#include "base/random.h"

#include <gtest/gtest.h>

#include <array>

namespace ovrin {
namespace {

TEST(RandomHex, GivesTwoLowercaseHexDigitsPerByteAndDiffersEachCall) {
  auto first = randomHex(16);
  auto second = randomHex(16);
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  ASSERT_TRUE(second.has_value()) << second.error().Message();
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
  // Two equal draws of 16 uniform random bytes have a chance of 1 in 2^128.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(randomHex(0).value(), "");
}

TEST(ToHex, WritesEachByteAsTwoLowercaseDigits) {
  // 0x00 and 0x0f show that leading zeros are kept.
  const std::array<unsigned char, 5> bytes = {0x00, 0x0f, 0xa0, 0x9b, 0xff};
  EXPECT_EQ(toHex(bytes), "000fa09bff");
  EXPECT_EQ(toHex({}), "");
}

}  // namespace
}  // namespace ovrin
