/*
 * Pins writeJSON and appendJSON to the output of Go's encoding/json for strings, numbers and
 * layout, byte for byte. Values are built with Boost.JSON and written in the compact or the
 * indented style. The last two tests cover the append contract: new text goes after what the
 * string holds, and a refused value leaves the string untouched.
 */
#include "base/json_writer.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace ovrin {
namespace {

namespace json = boost::json;

std::string compact(const json::value& v) {
  auto text = writeJSON(v, JSONStyle::Compact);
  // An ASSERT cannot be used in a function that returns a value. After a failure the empty string
  // is returned, which matches no expected text, so the caller's comparison fails as well.
  EXPECT_TRUE(text.has_value()) << text.error().Message();
  return text.value_or("");
}

struct EscapeCase {
  std::string text;
  std::string written;
};

TEST(JSONWriter, EscapesStringsAsGoDoes) {
  const EscapeCase cases[] = {
      {"plain/text", R"("plain/text")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"<a href>&", R"("\u003ca href\u003e\u0026")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"\x7f caf\u00e9 \U0001F600 \u200e", "\"\x7f caf\u00e9 \U0001F600 \u200e\""},
      // One replacement for each invalid byte.
      {"a\xff" "b", R"("a\ufffdb")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(json::string(c.text)), c.written);
  }
  // Keys go through the same escaping as string values.
  EXPECT_EQ(compact(json::object{{"<k>", 1}}), R"({"\u003ck\u003e":1})");
}

struct NumberCase {
  json::value value;
  std::string written;
};

TEST(JSONWriter, WritesNumbersAsGoDoes) {
  // Doubles are written in plain decimal from 1e-6 up to but not including 1e21: 1e20 gets all 21
  // digits and 1e21 turns to an exponent. Small exponents have no padding zero, so 1e-7 rather
  // than 1e-07. Whole doubles drop the point, and negative zero keeps its sign.
  const NumberCase cases[] = {
      {0, "0"},
      {-1, "-1"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {0.0, "0"},
      {-0.0, "-0"},
      {3.0, "3"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {123456789.0, "123456789"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e-100, "1e-100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(c.value), c.written);
  }
}

struct ShapeCase {
  json::value value;
  std::string compact;
  std::string indented;
};

TEST(JSONWriter, LaysOutContainersAsGoMarshalIndentDoes) {
  // Indenting uses two spaces a level and adds no final newline. Empty containers stay on one line
  // in both styles.
  const ShapeCase cases[] = {
      {nullptr, "null", "null"},
      {true, "true", "true"},
      {json::object{}, "{}", "{}"},
      {json::array{}, "[]", "[]"},
      {json::object{{"a", 1}, {"b", json::array{1, 2}}, {"c", json::object{}}, {"d", json::array{}}},
       R"({"a":1,"b":[1,2],"c":{},"d":[]})",
       "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": {},\n  \"d\": []\n}"},
      {json::array{json::object{{"x", nullptr}, {"y", false}}, "s"},
       R"([{"x":null,"y":false},"s"])",
       "[\n  {\n    \"x\": null,\n    \"y\": false\n  },\n  \"s\"\n]"},
      // Keys keep the object's own order.
      {json::object{{"b", 1}, {"a", 2}, {"c", 3}}, R"({"b":1,"a":2,"c":3})",
       "{\n  \"b\": 1,\n  \"a\": 2,\n  \"c\": 3\n}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(c.value), c.compact);
    // No case expects "failed", so a refusal shows up as a mismatch.
    EXPECT_EQ(writeJSON(c.value, JSONStyle::Indented).value_or("failed"), c.indented);
  }
}

struct UnsupportedCase {
  double value;
  std::string message;
};

TEST(JSONWriter, RefusesNaNAndInfinitiesLeavingTheOutputAsItWas) {
  const UnsupportedCase cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
  };
  for (const auto& c : cases) {
    std::string out = "kept";
    // The bad number sits after a valid member and inside a nested array, so a writer that
    // appended as it went would already have added text before finding it.
    auto status = appendJSON(out, json::object{{"ok", 1}, {"bad", json::array{c.value}}}, JSONStyle::Indented);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().Message(), c.message);
    EXPECT_EQ(out, "kept");
  }
}

TEST(JSONWriter, AppendKeepsWhatWasThere) {
  std::string out = "data: ";
  ASSERT_TRUE(appendJSON(out, json::array{1}, JSONStyle::Compact).has_value());
  EXPECT_EQ(out, "data: [1]");
}

}  // namespace
}  // namespace ovrin
