#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace ovrin {
namespace {

struct QuoteCase {
  std::string text;
  std::string quoted;
};

TEST(Quote, WritesWhatGoStrconvQuoteWrites) {
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"hello, world", R"("hello, world")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
      {std::string("\0", 1), R"("\x00")"},
      {"\x1b[0m", R"("\x1b[0m")"},
      {"\x7f", R"("\x7f")"},
      // Printable letters, marks and symbols stay as they are.
      {"caf\u00e9 e\u0301", "\"caf\u00e9 e\u0301\""},
      {"\u4e2d\u6587", "\"\u4e2d\u6587\""},
      {"\U0001F600", "\"\U0001F600\""},
      {"\ufffd", "\"\ufffd\""},
      // Format characters, separators and non-ASCII spaces are escaped.
      {"a\u200eb", R"("a\u200eb")"},
      {"\u200b\ufeff", R"("\u200b\ufeff")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"\u00a0\u3000", R"("\u00a0\u3000")"},
      {"\u00ad", R"("\u00ad")"},
      {"\u0085", R"("\u0085")"},
      // Private use and unassigned code points.
      {"\ue000", R"("\ue000")"},
      {"\u0378", R"("\u0378")"},
      {"\U000F0000", R"("\U000f0000")"},
      {"\U0010FFFF", R"("\U0010ffff")"},
      // Each byte of an invalid sequence is escaped alone.
      {"a\xff" "b", R"("a\xffb")"},
      {"\xe2\x82" "a", R"("\xe2\x82a")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"\x80\xe2\x82\xac", "\"\\x80\u20ac\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote(c.text), c.quoted) << "for " << c.quoted;
  }
}

}  // namespace
}  // namespace ovrin
