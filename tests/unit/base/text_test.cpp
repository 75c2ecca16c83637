/*
 * Checks the UTF-8 decoder at the edges of each encoded length, and the truncation that must not
 * split a character. The decoder reads one character from the front and reports its code, size and
 * validity, so a caller can step through bytes of any quality.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ovrin {
namespace {

struct DecodeCase {
  std::string bytes;
  char32_t code;
  std::size_t size;
  bool valid;
};

TEST(DecodeUTF8, FollowsGoAtEveryBoundary) {
  // Bad input gives U+FFFD with size 1, whatever follows: in E2 28 A1 only E2 is consumed, so the
  // 28 can be read next as a character of its own. A properly encoded U+FFFD has size 3 and is
  // valid, so the code alone does not tell the two apart.
  const DecodeCase cases[] = {
      {"A", 0x41, 1, true},
      {"\xc2\x80", 0x80, 2, true},
      {"\xdf\xbf", 0x7FF, 2, true},
      {"\xe0\xa0\x80", 0x800, 3, true},
      {"\xed\x9f\xbf", 0xD7FF, 3, true},
      {"\xee\x80\x80", 0xE000, 3, true},
      {"\xef\xbf\xbd", 0xFFFD, 3, true},
      {"\xf0\x90\x80\x80", 0x10000, 4, true},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
      // Overlong forms.
      {"\xc0\xaf", 0xFFFD, 1, false},
      {"\xc1\xbf", 0xFFFD, 1, false},
      {"\xe0\x9f\xbf", 0xFFFD, 1, false},
      {"\xf0\x8f\xbf\xbf", 0xFFFD, 1, false},
      // Surrogates and code points past U+10FFFF.
      {"\xed\xa0\x80", 0xFFFD, 1, false},
      {"\xed\xbf\xbf", 0xFFFD, 1, false},
      {"\xf4\x90\x80\x80", 0xFFFD, 1, false},
      {"\xf5\x80\x80\x80", 0xFFFD, 1, false},
      // Stray, truncated and broken sequences.
      {"\x80", 0xFFFD, 1, false},
      {"\xff", 0xFFFD, 1, false},
      {"\xe2\x82", 0xFFFD, 1, false},
      {"\xe2\x28\xa1", 0xFFFD, 1, false},
      {"\xe2\x82\x28", 0xFFFD, 1, false},
      {"\xf0\x9f\x98", 0xFFFD, 1, false},
  };
  for (const auto& c : cases) {
    const UTF8Char got = decodeUTF8(c.bytes);
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(static_cast<std::uint32_t>(got.code), static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(got.size, c.size);
    EXPECT_EQ(got.valid, c.valid);
  }
}

struct TruncateCase {
  std::string text;
  std::size_t maxBytes;
  std::string kept;
};

TEST(TruncateUTF8, CutsBeforeACharacterThatWouldNotFit) {
  const std::string euro = "\xe2\x82\xac";
  const std::string emoji = "\xf0\x9f\x98\x80";
  // With "a", a three-byte euro sign and "b", limits 2 and 3 fall inside the euro sign and step
  // back to 1, while limit 4 keeps it whole. In the run of continuation bytes, limit 5 steps back
  // three places to 2 and stops there.
  const TruncateCase cases[] = {
      {"hello", 10, "hello"},
      {"hello", 5, "hello"},
      {"hello", 3, "hel"},
      {"hello", 0, ""},
      {"a\xc3\xa9", 2, "a"},
      {"a\xc3\xa9" "b", 3, "a\xc3\xa9"},
      {"a" + euro + "b", 2, "a"},
      {"a" + euro + "b", 3, "a"},
      {"a" + euro + "b", 4, "a" + euro},
      {emoji + "x", 3, ""},
      {emoji + "x", 4, emoji},
      // Not UTF-8: the cut steps back over three continuation bytes at most.
      {"\x80\x80\x80\x80\x80\x80", 5, "\x80\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncateUTF8(c.text, c.maxBytes), c.kept) << "for " << c.text << " at " << c.maxBytes;
  }
}

}  // namespace
}  // namespace ovrin
