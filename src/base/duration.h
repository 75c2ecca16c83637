#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin {

// Reads a duration as Go's time.ParseDuration does: an optional sign, then
// one or more decimal numbers each with a unit (ns, us, µs, ms, s, m, h),
// as in "1h30m", "1.5s" or "-250ms"; "0" alone needs no unit.
Result<std::chrono::nanoseconds> parseDuration(std::string_view text);

// Writes d as Go's Duration.String does: "1h0m0s", "1m30s", "1.5s", "2ms",
// "1.5µs", "999ns", "0s".
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace ovrin
