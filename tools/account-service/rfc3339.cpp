/*
 * Parses a timestamp strictly from left to right and reduces it to UTC seconds and nanoseconds. A
 * small reader holds the unread rest of the text, and each step takes what it recognises off the
 * front or reports a mismatch. The parse gives up at the first mismatch, and text left over at the
 * end is a failure too.
 */
#include "account-service/rfc3339.h"

#include <chrono>
#include <cstddef>

namespace ovrin::account_service {
namespace {

constexpr std::size_t kMaxFractionDigits = 9;

// Reads text as an RFC 3339 timestamp, one field at a time from the front.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  // count digits as a number no greater than max.
  std::optional<int> number(std::size_t count, int max) {
    if (rest_.size() < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (rest_[i] < '0' || rest_[i] > '9') return std::nullopt;
      value = value * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(count);
    // The digits are already consumed when the range check fails, so a failed read cannot be
    // retried as something else.
    if (value > max) return std::nullopt;
    return value;
  }

  // A mismatch consumes nothing, so a caller can try one character after another, as offset() does
  // with Z, + and -.
  bool literal(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // ".ddd" as nanoseconds; 0 when there is no fraction.
  std::optional<std::int64_t> fraction() {
    if (!literal('.')) return 0;
    std::int64_t nanos = 0;
    std::size_t digits = 0;
    while (!rest_.empty() && rest_.front() >= '0' && rest_.front() <= '9') {
      if (++digits > kMaxFractionDigits) return std::nullopt;
      nanos = nanos * 10 + (rest_.front() - '0');
      rest_.remove_prefix(1);
    }
    if (digits == 0) return std::nullopt;
    // Scales the digits read to nine: ".25" reads as 25 from two digits, and seven more factors of
    // ten make 250000000.
    for (std::size_t i = digits; i < kMaxFractionDigits; ++i) nanos *= 10;
    return nanos;
  }

  // "Z" or "+hh:mm"/"-hh:mm" as seconds east of UTC.
  std::optional<int> offset() {
    if (literal('Z')) return 0;
    const int sign = literal('+') ? 1 : literal('-') ? -1 : 0;
    if (sign == 0) return std::nullopt;
    auto hours = number(2, 23);
    if (!hours || !literal(':')) return std::nullopt;
    auto minutes = number(2, 59);
    if (!minutes) return std::nullopt;
    return sign * (*hours * 3600 + *minutes * 60);
  }

  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
  Reader in(text);
  auto year = in.number(4, 9999);
  if (!year || !in.literal('-')) return std::nullopt;
  auto month = in.number(2, 12);
  if (!month || !in.literal('-')) return std::nullopt;
  auto day = in.number(2, 31);
  if (!day || !in.literal('T')) return std::nullopt;
  auto hour = in.number(2, 23);
  if (!hour || !in.literal(':')) return std::nullopt;
  auto minute = in.number(2, 59);
  if (!minute || !in.literal(':')) return std::nullopt;
  // The limit of 59 refuses a leap second written as 60.
  auto second = in.number(2, 59);
  if (!second) return std::nullopt;
  auto nanos = in.fraction();
  if (!nanos) return std::nullopt;
  auto offset = in.offset();
  if (!offset || !in.done()) return std::nullopt;

  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // The field limits let through month 0, day 0 and days such as 30 February; ok() catches them,
  // with leap years taken into account.
  if (!date.ok()) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  // Local time minus its offset is UTC: 1970-01-01T01:00:00+01:00 has 0 days, 3600 seconds and an
  // offset of 3600, which gives 0. The fraction counts forward even before 1970, so half a second
  // before it is -1 seconds and 500000000 nanos.
  return Timestamp{.seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - *offset, .nanos = *nanos};
}

}  // namespace ovrin::account_service
