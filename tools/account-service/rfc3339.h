#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ovrin::account_service {

// A point in time as whole seconds since 1970-01-01 UTC and the nanoseconds
// past them: entries are ordered by this whatever offset and precision their
// timestamps were written with.
struct Timestamp {
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;
  auto operator<=>(const Timestamp&) const = default;
};

// Reads an RFC 3339 date-time: "2024-05-01T12:30:00Z", with up to nine
// fraction digits and "Z" or a "+hh:mm"/"-hh:mm" offset. None when the text
// is anything else, or names a day that does not exist.
std::optional<Timestamp> parseRFC3339(std::string_view text);

}  // namespace ovrin::account_service
