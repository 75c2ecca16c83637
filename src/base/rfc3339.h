#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin {

// A time written as RFC 3339 ("2023-11-14T22:13:20.5Z", "…+02:00"), with up
// to nine fractional digits. Times the clock cannot hold (before 1678 or after
// 2261) are errors.
Result<std::chrono::system_clock::time_point> parseRFC3339(std::string_view text);

// The time in UTC with the fraction's trailing zeros dropped.
std::string formatRFC3339Nano(std::chrono::system_clock::time_point time);

}  // namespace ovrin
