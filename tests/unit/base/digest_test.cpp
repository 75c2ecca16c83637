#include "base/digest.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

// Known answers: FIPS 180-2 for SHA-256, RFC 4231 test case 2 for HMAC.
TEST(DigestTest, MatchesPublishedVectors) {
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hmacSHA256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(DigestTest, ConstantTimeComparisonNeedsEqualLengthAndBytes) {
  EXPECT_TRUE(equalInConstantTime("abc", "abc"));
  EXPECT_FALSE(equalInConstantTime("abc", "abd"));
  EXPECT_FALSE(equalInConstantTime("abc", "abcd"));
}

}  // namespace
}  // namespace ovrin
