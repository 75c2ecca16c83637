#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabwright/snapshot/page_text.h"

namespace ovrin::snapshot {
namespace {

TEST(NormalizeText, DropsFormatCharactersAndFoldsWhiteSpace) {
  struct Case {
    std::string in;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {"  a\u00a0b\u200bc\n d ", "a bc d"},
           {"", ""},
           {" \t\r\n\v\f ", ""},
           // soft hyphen, word joiner, direction marks and isolates, BOM, grapheme joiner
           {"co\u00adop\u2060er\u200e\u200f\u2066a\u2069\ufeff\u034ftive", "cooperative"},
           // every other Unicode space separates words
           {"a\u0085b\u1680c\u2000d\u200ae\u2028f\u2029g\u202fh\u205fi\u3000j", "a b c d e f g h i j"},
           // controls that are not white space stay for the quoting to show
           {"a\x01 b\x7f", "a\x01 b\x7f"},
           // bytes that are not UTF-8 stay as they are
           {"x \xff\xfe  y", "x \xff\xfe y"},
           {"\u200b \u200b", ""},
       }) {
    EXPECT_EQ(normalizeText(c.in), c.want) << c.in;
  }
}

TEST(CutText, CountsCodePointsNotBytes) {
  std::string accents;
  for (int i = 0; i < 160; ++i) accents += "\u00e9";
  EXPECT_EQ(cutText(accents, 160), accents);
  std::string longer = accents + "\u00e9";
  std::string want;
  for (int i = 0; i < 157; ++i) want += "\u00e9";
  EXPECT_EQ(cutText(longer, 160), want + "...");
  EXPECT_EQ(cutText("https://example.test/a/very/long/path/to/page", 40), "https://example.test/a/very/long/path...");
  EXPECT_EQ(charCount("a\u00e9\U0001F600\xff"), 4u);
  EXPECT_EQ(firstChars("\u00e9t\u00e9", 2), "\u00e9t");
  EXPECT_EQ(firstChars("ab", 5), "ab");
}

}  // namespace
}  // namespace ovrin::snapshot
