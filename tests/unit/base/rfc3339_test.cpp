/*
 * Checks that RFC 3339 text and system_clock time points convert both ways at nanosecond
 * precision, with offsets folded into UTC on reading and UTC written out.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

using namespace std::chrono;

TEST(RFC3339, ReadsUTCAndOffsetsAndRefusesTheRest) {
  const auto base = system_clock::time_point(seconds(1700000000));
  // An offset is subtracted and may change the day: 00:43:20+02:30 on the 15th is 22:13:20 UTC on
  // the 14th.
  const std::pair<const char*, system_clock::time_point> valid[] = {
      {"2023-11-14T22:13:20Z", base},
      {"2023-11-14T22:13:20.000000120Z", base + nanoseconds(120)},
      {"2023-11-14T22:13:20.5Z", base + milliseconds(500)},
      {"2023-11-15T00:43:20+02:30", base},
      {"2023-11-14T21:13:20-01:00", base},
  };
  for (const auto& [text, want] : valid) {
    auto got = parseRFC3339(text);
    ASSERT_TRUE(got) << text << ": " << got.error().Message();
    EXPECT_EQ(*got, want) << text;
  }
  // The last text is well formed but out of range, since a signed 64-bit count of nanoseconds from
  // 1970 reaches back only to 1677.
  for (const char* text : {"", "2023-11-14T22:13:20", "2023-11-14 22:13:20Z", "2023-02-30T00:00:00Z",
                           "2023-11-14T24:00:00Z", "2023-11-14T22:13:20.Z", "2023-11-14T22:13:20.1234567890Z",
                           "2023-11-14T22:13:20+0200", "2023-11-14T22:13:20Zjunk", "0001-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parseRFC3339(text)) << text;
  }
}

TEST(RFC3339, WritesUTCWithoutTrailingZerosAndReadsItBack) {
  const auto base = system_clock::time_point(seconds(1700000000));
  // 120 ns is the fraction 000000120; only the trailing zero goes, leaving .00000012.
  const std::pair<system_clock::time_point, const char*> cases[] = {
      {base, "2023-11-14T22:13:20Z"},
      {base + nanoseconds(120), "2023-11-14T22:13:20.00000012Z"},
      {base + milliseconds(500), "2023-11-14T22:13:20.5Z"},
  };
  for (const auto& [time, want] : cases) {
    EXPECT_EQ(formatRFC3339Nano(time), want);
    EXPECT_EQ(parseRFC3339(want).value(), time) << want;
  }
}

}  // namespace
}  // namespace ovrin
