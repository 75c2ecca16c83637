/*
 * Pins parseDuration and formatDuration to the text, values and error messages of Go's time
 * package, using tables that reach both ends of the signed 64-bit nanosecond range. Parsing is
 * checked for accepted and refused input separately. Each formatted text is then parsed again and
 * must give back the value it came from, so a change to one function's spelling or rounding has to
 * suit the other.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace ovrin {
namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

constexpr auto kMax = nanoseconds(std::numeric_limits<std::int64_t>::max());
// Its magnitude is one greater than that of kMax, so 9223372036854775808ns is accepted with a
// minus sign and refused without one.
constexpr auto kMin = nanoseconds(std::numeric_limits<std::int64_t>::min());

struct ParseCase {
  std::string text;
  nanoseconds value;
};

TEST(ParseDuration, ReadsWhatGoReads) {
  // Whole digits need integer arithmetic: 9007199254740993 is 2^53 + 1, which a double cannot
  // hold. Fractions need rounding: 0.3333333333333333333h is a hair under 1200000000000 ns, and
  // cutting it off would give 1199999999999 instead of 20 minutes.
  const ParseCase cases[] = {
      {"0", 0ns},
      {"+0", 0ns},
      {"-0", 0ns},
      {"0s", 0ns},
      {"5s", 5s},
      {"-5s", -5s},
      {"+5s", 5s},
      {"5.6s", 5600ms},
      {"5.s", 5s},
      {".5s", 500ms},
      {"1.0040s", 1004ms},
      {"100.00100s", 100s + 1ms},
      {"10ns", 10ns},
      {"11us", 11us},
      {"12\u00b5s", 12us},
      {"12\u03bcs", 12us},
      {"13ms", 13ms},
      {"15m", 15min},
      {"16h", 16h},
      {"1.5h", 90min},
      {"3h30m", 3h + 30min},
      {"10.5s4m", 4min + 10500ms},
      {"-2m3.4s", -(2min + 3400ms)},
      {"1h2m3s4ms5us6ns", 1h + 2min + 3s + 4ms + 5us + 6ns},
      // More fraction digits than a uint64 holds, and float rounding.
      {"0.3333333333333333333h", 20min},
      {"0.100000000000000000000h", 6min},
      {"0.830103483285477580700h", 49min + 48s + 372539827ns},
      {"9007199254740993ns", nanoseconds((std::int64_t{1} << 53) + 1)},
      // The ends of the range.
      {"9223372036854775807ns", kMax},
      {"9223372036854775.807us", kMax},
      {"9223372036s854ms775us807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"-2562047h47m16.854775808s", kMin},
  };
  for (const auto& c : cases) {
    auto got = parseDuration(c.text);
    // Stops at the first refused text, because a result holding an error has no count to read.
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    EXPECT_EQ(got->count(), c.value.count()) << c.text;
  }
}

struct ParseErrorCase {
  std::string text;
  std::string message;
};

TEST(ParseDuration, RefusesWhatGoRefusesWithGosMessages) {
  // A unit runs up to the next digit or dot, spaces included, so "1h 2m" complains of the unit "h
  // ". Overflow gets the plain invalid message: 9223372036854776us is 9223372036854776000 ns, 193
  // over the maximum. In the last case two terms of 2^63 add up to 2^64, which would wrap to zero
  // in 64 bits and so must be caught at the sum.
  const ParseErrorCase cases[] = {
      {"", R"(time: invalid duration "")"},
      {"-", R"(time: invalid duration "-")"},
      {"s", R"(time: invalid duration "s")"},
      {".", R"(time: invalid duration ".")"},
      {"-.", R"(time: invalid duration "-.")"},
      {".s", R"(time: invalid duration ".s")"},
      {"+.s", R"(time: invalid duration "+.s")"},
      {"--5s", R"(time: invalid duration "--5s")"},
      {" 5s", R"(time: invalid duration " 5s")"},
      {"\xff", R"(time: invalid duration "\xff")"},
      {"3", R"(time: missing unit in duration "3")"},
      {"30", R"(time: missing unit in duration "30")"},
      {"1h30", R"(time: missing unit in duration "1h30")"},
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"5 s", R"(time: unknown unit " s" in duration "5 s")"},
      {"1h 2m", R"(time: unknown unit "h " in duration "1h 2m")"},
      {"5S", R"(time: unknown unit "S" in duration "5S")"},
      // Overflow, in the digits, the unit, the fraction or the sum.
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"9223372036854775810ns", R"(time: invalid duration "9223372036854775810ns")"},
      {"-9223372036854775809ns", R"(time: invalid duration "-9223372036854775809ns")"},
      {"99999999999999999999ns", R"(time: invalid duration "99999999999999999999ns")"},
      {"9223372036854776us", R"(time: invalid duration "9223372036854776us")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"9223372036854775.808us", R"(time: invalid duration "9223372036854775.808us")"},
      {"9223372036854ms775us808ns", R"(time: invalid duration "9223372036854ms775us808ns")"},
      {"-9223372036854775808ns9223372036854775808ns",
       R"(time: invalid duration "-9223372036854775808ns9223372036854775808ns")"},
  };
  for (const auto& c : cases) {
    auto got = parseDuration(c.text);
    ASSERT_FALSE(got.has_value()) << c.text << " gave " << got->count();
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

struct FormatCase {
  nanoseconds value;
  std::string text;
};

TEST(FormatDuration, WritesWhatGoWritesAndReadsBack) {
  // Below one second a single unit carries a fraction, as in 999.999999ms. From one second up, the
  // units below the largest are written even when zero, so an hour is 1h0m0s. Trailing zeros of a
  // fraction are dropped.
  const FormatCase cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1us, "1\u00b5s"},
      {1100ns, "1.1\u00b5s"},
      {-1500ns, "-1.5\u00b5s"},
      {1500us, "1.5ms"},
      {2200us, "2.2ms"},
      {999999999ns, "999.999999ms"},
      {1s, "1s"},
      {-1s, "-1s"},
      {1500ms, "1.5s"},
      {10s, "10s"},
      {90s, "1m30s"},
      {4min + 5001ms, "4m5.001s"},
      {8min + 1ns, "8m0.000000001s"},
      {1h, "1h0m0s"},
      {2h + 45min, "2h45m0s"},
      {5h + 6min + 7001ms, "5h6m7.001s"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDuration(c.value), c.text);
    // The round trip needs the parser to accept the micro sign the formatter writes, and to take
    // the minimum value although its magnitude does not fit in a positive count.
    auto back = parseDuration(c.text);
    ASSERT_TRUE(back.has_value()) << c.text << ": " << back.error().Message();
    EXPECT_EQ(back->count(), c.value.count()) << c.text;
  }
}

}  // namespace
}  // namespace ovrin
