/*
 * Checks, from tables of cases, where an element's quads say to aim, the box that encloses them,
 * and how glob patterns match whole URLs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "devtools/geometry.h"
#include "devtools/glob.h"

namespace ovrin::devtools {
namespace {

TEST(ShapeTest, AimsAtTheFirstQuadOfOnePixelOrMore) {
  struct Case {
    const char* quads;
    std::optional<Point> point;
  };
  // The point is the middle of the chosen quad: 10 by 20 from the origin gives (5, 10). In the
  // second case the first quad covers only 0.25 square pixels and is passed over, so the aim is
  // the middle of the next, (102, 101).
  const std::vector<Case> cases = {
      {"[[0,0, 10,0, 10,20, 0,20]]", Point{5, 10}},
      {"[[0,0, 0.5,0, 0.5,0.5, 0,0.5], [100,100, 104,100, 104,102, 100,102]]", Point{102, 101}},
      {"[[10,10, 20,10, 20,10, 10,10]]", std::nullopt},  // flat
      {"[[0,0, 10,0, 0,10, 10,10]]", std::nullopt},      // corners crossed: the signed parts cancel
      {"[]", std::nullopt},
  };
  for (const auto& c : cases) {
    auto shape = ElementShape::FromQuads(boost::json::parse(c.quads));
    EXPECT_EQ(shape.OnePointInside(), c.point) << c.quads;
  }

  // The box spans both quads: x runs from 0 to 15 and y from 5 to 30, hence 15 wide and 25 high.
  auto box = ElementShape::FromQuads(boost::json::parse("[[5,5, 15,5, 15,8, 5,8], [0,20, 4,20, 4,30, 0,30]]")).BoundingBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->x, 0);
  EXPECT_EQ(box->y, 5);
  EXPECT_EQ(box->width, 15);
  EXPECT_EQ(box->height, 25);
}

TEST(GlobTest, MatchesWholeURLs) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  // A star also runs across slashes, a question mark takes exactly one character, and a backslash
  // makes the star after it literal.
  const std::vector<Case> cases = {
      {"*", "https://a.test/x", true},
      {"*://a.test/*", "https://a.test/path?q=1", true},
      {"*://a.test/*", "https://b.test/a.test/", false},
      {"*://a.test/*", "https://a.test", false},
      {"https://a.test/?", "https://a.test/x", true},
      {"https://a.test/?", "https://a.test/xy", false},
      {"*a*b*c", "xxaxxbxxc", true},
      {"*a*b*c", "xxaxxcxxb", false},
      {R"(https://a.test/\*)", "https://a.test/*", true},
      {R"(https://a.test/\*)", "https://a.test/x", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(globMatch(c.pattern, c.url), c.matches) << c.pattern << " " << c.url;
}

}  // namespace
}  // namespace ovrin::devtools
