/*
 * Fixes the text that callers see for action results, a closed tab, refused URLs, shortened ids
 * and evaluated JSON values. Each test calls one function on literal input and compares the
 * result, with no state shared between them.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "base/float_text.h"
#include "base/json_writer.h"
#include "tabwright/browser/browser.h"
#include "tabwright/browser/tab/eval_text.h"
#include "tabwright/browser/url_check.h"
#include "support/error_text.h"

namespace ovrin::browser {
namespace {

TEST(ActionResult, StringJoinsTheNonEmptyParts) {
  // An empty part vanishes together with its label and line break, so an empty result gives an
  // empty string. The description and snapshot carry no label.
  EXPECT_EQ((ActionResult{.action = "click", .tabID = "abc1234", .desc = {}, .snapshot = {}}.String()),
            "action: click\ntab: abc1234");
  EXPECT_EQ((ActionResult{.action = "open", .tabID = "abc1234", .desc = "ok", .snapshot = "- main"}.String()),
            "action: open\ntab: abc1234\nok\n- main");
  EXPECT_EQ(ActionResult{}.String(), "");
}

TEST(TabClosed, TextAndCompactJSON) {
  auto err = ErrTabClosed();
  EXPECT_EQ(err.Message(), "tab closed");
  EXPECT_EQ(writeJSON(*err.JSON(), JSONStyle::Compact).value(), R"({"kind":"tab_closed","message":"tab closed"})");
}

TEST(CheckURL, OnlyHTTPHTTPSAndAboutBlank) {
  EXPECT_TRUE(checkURL("about:blank"));
  EXPECT_TRUE(checkURL("http://example.test/x"));
  EXPECT_TRUE(checkURL("HTTPS://example.test"));
  EXPECT_EQ(test::errorText(checkURL("ftp://example.test/f")),
            "URL scheme ftp is not allowed: only http and https URLs are supported");
  // Without a scheme the message names an empty one, hence the two spaces.
  EXPECT_EQ(test::errorText(checkURL("example.test")),
            "URL scheme  is not allowed: only http and https URLs are supported");
  // Just the start is compared, which leaves the parser's own explanation open.
  EXPECT_TRUE(test::errorText(checkURL("http://bad host/")).starts_with("invalid URL http://bad host/: "));
}

TEST(PrefixOf, FirstSevenLowerCased) {
  // A shorter id, as in the next check, is returned whole and lower-cased.
  EXPECT_EQ(prefixOf("ABCDEF0123456789ABCDEF0123456789"), "abcdef0");
  EXPECT_EQ(prefixOf("AB12"), "ab12");
}

TEST(EvalValueText, GoLikeForms) {
  struct Case {
    const char* json;
    const char* want;
  };
  // Numbers switch to exponent form from a million up and below 0.0001: 123456 stays plain,
  // 1000000 becomes 1e+06. Map keys come out sorted, strings lose their quotes, and null is <nil>
  // at any depth shown.
  for (const auto& c : std::vector<Case>{
           {"2", "2"},
           {"1000000", "1e+06"},
           {"1234567", "1.234567e+06"},
           {"123456", "123456"},
           {"0.00001", "1e-05"},
           {"0.0001", "0.0001"},
           {"3.5", "3.5"},
           {"-0.5", "-0.5"},
           {"\"hi there\"", "hi there"},
           {"true", "true"},
           {"null", "<nil>"},
           {"[1,2,3]", "[1 2 3]"},
           {R"({"b":2,"a":1})", "map[a:1 b:2]"},
           {R"({"x":[1,{"z":null}],"s":"t"})", "map[s:t x:[1 map[z:<nil>]]]"},
       }) {
    EXPECT_EQ(evalValueText(boost::json::parse(c.json)), c.want) << c.json;
  }
}

}  // namespace
}  // namespace ovrin::browser
