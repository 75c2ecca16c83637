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
  std::optional<int> Number(std::size_t count, int max) {
    if (rest_.size() < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (rest_[i] < '0' || rest_[i] > '9') return std::nullopt;
      value = value * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(count);
    if (value > max) return std::nullopt;
    return value;
  }

  bool Literal(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // ".ddd" as nanoseconds; 0 when there is no fraction.
  std::optional<std::int64_t> Fraction() {
    if (!Literal('.')) return 0;
    std::int64_t nanos = 0;
    std::size_t digits = 0;
    while (!rest_.empty() && rest_.front() >= '0' && rest_.front() <= '9') {
      if (++digits > kMaxFractionDigits) return std::nullopt;
      nanos = nanos * 10 + (rest_.front() - '0');
      rest_.remove_prefix(1);
    }
    if (digits == 0) return std::nullopt;
    for (std::size_t i = digits; i < kMaxFractionDigits; ++i) nanos *= 10;
    return nanos;
  }

  // "Z" or "+hh:mm"/"-hh:mm" as seconds east of UTC.
  std::optional<int> Offset() {
    if (Literal('Z')) return 0;
    const int sign = Literal('+') ? 1 : Literal('-') ? -1 : 0;
    if (sign == 0) return std::nullopt;
    auto hours = Number(2, 23);
    if (!hours || !Literal(':')) return std::nullopt;
    auto minutes = Number(2, 59);
    if (!minutes) return std::nullopt;
    return sign * (*hours * 3600 + *minutes * 60);
  }

  bool Done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::optional<Timestamp> parseRFC3339(std::string_view text) {
  Reader in(text);
  auto year = in.Number(4, 9999);
  if (!year || !in.Literal('-')) return std::nullopt;
  auto month = in.Number(2, 12);
  if (!month || !in.Literal('-')) return std::nullopt;
  auto day = in.Number(2, 31);
  if (!day || !in.Literal('T')) return std::nullopt;
  auto hour = in.Number(2, 23);
  if (!hour || !in.Literal(':')) return std::nullopt;
  auto minute = in.Number(2, 59);
  if (!minute || !in.Literal(':')) return std::nullopt;
  auto second = in.Number(2, 59);
  if (!second) return std::nullopt;
  auto nanos = in.Fraction();
  if (!nanos) return std::nullopt;
  auto offset = in.Offset();
  if (!offset || !in.Done()) return std::nullopt;

  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return Timestamp{.seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - *offset, .nanos = *nanos};
}

}  // namespace ovrin::account_service
