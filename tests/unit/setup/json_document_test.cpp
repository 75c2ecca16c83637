/*
 * Checks that parsing and writing a JSON document brings it into one fixed layout: members sorted
 * by name, two spaces of indent, no newline at the end, and numbers spelled as they came. Each
 * text in the table is parsed, written, and parsed again, so a value lost on the way shows as a
 * difference. The other tests mark how deep nesting may go and which texts the parser refuses.
 */
#include "setup/json_document_parse.h"
#include "setup/json_document_write.h"

#include <string>

#include <gtest/gtest.h>

namespace ovrin::setup {
namespace {

struct RoundTrip {
  const char* what;
  std::string_view in;
  std::string_view out;
};

const RoundTrip kRoundTrips[] = {
    {"numbers keep their text",
     R"({"big":12345678901234567890,"price":1.50,"zero":-0,"exp":1E+2,"huger":123456789012345678901234567890})",
     "{\n"
     "  \"big\": 12345678901234567890,\n"
     "  \"exp\": 1E+2,\n"
     "  \"huger\": 123456789012345678901234567890,\n"
     "  \"price\": 1.50,\n"
     "  \"zero\": -0\n"
     "}"},
    {"members sorted by name at every level",
     R"({"b":{"y":1,"x":[{"d":1,"c":2}]},"a":true,"B":null})",
     "{\n"
     "  \"B\": null,\n"
     "  \"a\": true,\n"
     "  \"b\": {\n"
     "    \"x\": [\n"
     "      {\n"
     "        \"c\": 2,\n"
     "        \"d\": 1\n"
     "      }\n"
     "    ],\n"
     "    \"y\": 1\n"
     "  }\n"
     "}"},
    {"html characters escaped, other escapes decoded and written plainly",
     R"({"<k>":"a<b>&c","s":"\u00e9\/\"\\\n\u2028"})",
     "{\n"
     "  \"\\u003ck\\u003e\": \"a\\u003cb\\u003e\\u0026c\",\n"
     "  \"s\": \"\u00e9/\\\"\\\\\\n\\u2028\"\n"
     "}"},
    {"empty containers stay on one line, arrays keep their order",
     R"( { "o" : { } , "a" : [ ] , "l" : [ false, "z", 3, "a" ] } )",
     "{\n"
     "  \"a\": [],\n"
     "  \"l\": [\n"
     "    false,\n"
     "    \"z\",\n"
     "    3,\n"
     "    \"a\"\n"
     "  ],\n"
     "  \"o\": {}\n"
     "}"},
    {"the last of repeated members counts, space around the document is no content", "\n{\"a\":1,\"a\":2}\r\n ",
     "{\n  \"a\": 2\n}"},
    {"a document other than an object", R"([1,"x"])", "[\n  1,\n  \"x\"\n]"},
};

TEST(JSONDocument, RewritesSortedAndIndentedKeepingEveryValue) {
  for (const auto& c : kRoundTrips) {
    SCOPED_TRACE(c.what);
    auto parsed = parseJSONDocument(c.in);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
    const std::string written = writeJSONDocument(*parsed);
    EXPECT_EQ(written, c.out);
    // What we write reads back as the same document.
    EXPECT_EQ(parseJSONDocument(written).value(), *parsed);
  }
}

TEST(JSONDocument, ReadsNestingDeeperThanCommonParserDefaults) {
  // One hundred nested arrays: a limit of 32 levels, the default of Boost.JSON, would refuse this
  // text.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  auto parsed = parseJSONDocument(deep);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().Message();
  EXPECT_EQ(parseJSONDocument(writeJSONDocument(*parsed)).value(), *parsed);
}

TEST(JSONDocument, RefusesWhatIsNotStrictJSON) {
  // One level more than allowed but otherwise well formed, so depth is the only ground for
  // refusing it.
  const std::string tooDeep = std::string(kMaxJSONDepth + 1, '[') + std::string(kMaxJSONDepth + 1, ']');
  // Being raw strings, the texts reach the parser with their backslashes: \xff is four characters
  // forming an escape that JSON does not have, not a single byte. A second document, a trailing
  // comma, a comment and a leading zero are also refused.
  const std::string cases[] = {
      "",
      "{",
      R"({"a":1} {"b":2})",
      R"({"a":1,})",
      "// note\n{}",
      R"({"a":"\xff"})",
      R"({"a":01})",
      tooDeep,
  };
  for (const auto& text : cases) {
    // Shortened so that the deeply nested text does not flood the failure output.
    SCOPED_TRACE(text.substr(0, 40));
    auto parsed = parseJSONDocument(text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().Message().find("invalid JSON"), std::string::npos) << parsed.error().Message();
  }
}

}  // namespace
}  // namespace ovrin::setup
