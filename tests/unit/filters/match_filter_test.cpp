#include <gtest/gtest.h>

#include <string_view>

#include "tabwright/filters/match_filter.h"

namespace ovrin::filters {
namespace {

TEST(MatchFilter, KeepsTheLinesThePatternFindsAMatchIn) {
  constexpr std::string_view kText = "[1] button \"Sign in\"\n[2] link \"Sign up\"\nsign in later\n\n[3] text \"12 items\"\n";
  struct Case {
    std::string_view pattern;
    std::string_view want;
  };
  const Case cases[] = {
      {"", kText},
      {"Sign in", "[1] button \"Sign in\""},
      {"(?i)sign in", "[1] button \"Sign in\"\nsign in later"},
      // Each line is matched on its own: anchors hold at its ends.
      {"^sign", "sign in later"},
      {"\"$", "[1] button \"Sign in\"\n[2] link \"Sign up\"\n[3] text \"12 items\""},
      {"\\d{2} items", "[3] text \"12 items\""},
      {"S.+?n", "[1] button \"Sign in\"\n[2] link \"Sign up\""},
      // Empty lines, the final piece after the last line feed among them,
      // stay only when the pattern matches an empty line.
      {"^$", "\n"},
      {"later|^$", "sign in later\n\n"},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    auto got = applyMatch(kText, c.pattern);
    ASSERT_TRUE(got) << c.pattern << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.pattern;
  }
}

TEST(MatchFilter, APatternThatDoesNotCompileNamesTheCompilersComplaint) {
  auto bad = applyMatch("a\n", "(");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "invalid match regex \"(\": missing ): (");
  ASSERT_NE(bad.error().Cause(), nullptr);
  EXPECT_EQ(bad.error().Cause()->Message(), "missing ): (");
}

}  // namespace
}  // namespace ovrin::filters
