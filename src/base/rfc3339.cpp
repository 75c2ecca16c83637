#include "base/rfc3339.h"

#include <cstdint>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace ovrin {

namespace {

using namespace std::chrono;

// Reads the text left to right; every step fails once one has failed.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  int Number(std::size_t width) {
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      char c = Next();
      if (c < '0' || c > '9') ok_ = false;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  void Expect(char want) {
    if (Next() != want) ok_ = false;
  }
  bool Accept(char want) {
    if (pos_ >= text_.size() || text_[pos_] != want) return false;
    ++pos_;
    return true;
  }
  // The digits after a decimal point as nanoseconds.
  std::int64_t Fraction() {
    std::int64_t nanos = 0;
    std::size_t digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (++digits > 9) ok_ = false;
      nanos = nanos * 10 + (text_[pos_++] - '0');
    }
    if (digits == 0) ok_ = false;
    for (; digits < 9; ++digits) nanos *= 10;
    return nanos;
  }
  char Next() { return pos_ < text_.size() ? text_[pos_++] : '\0'; }
  bool Ok() const { return ok_ && pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

Result<system_clock::time_point> parseRFC3339(std::string_view text) {
  auto invalid = [] { return fail("not an RFC 3339 time"); };
  Reader in(text);
  int year = in.Number(4);
  in.Expect('-');
  int month = in.Number(2);
  in.Expect('-');
  int day = in.Number(2);
  in.Expect('T');
  int hour = in.Number(2);
  in.Expect(':');
  int minute = in.Number(2);
  in.Expect(':');
  int second = in.Number(2);
  std::int64_t nanos = in.Accept('.') ? in.Fraction() : 0;
  int offset = 0;  // minutes east of UTC
  if (!in.Accept('Z')) {
    char sign = in.Next();
    int offsetHours = in.Number(2);
    in.Expect(':');
    int offsetMinutes = in.Number(2);
    if ((sign != '+' && sign != '-') || offsetHours > 23 || offsetMinutes > 59) return invalid();
    offset = (sign == '-' ? -1 : 1) * (offsetHours * 60 + offsetMinutes);
  }
  if (!in.Ok()) return invalid();
  year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return invalid();

  auto whole = sys_days(date) + hours(hour) + minutes(minute - offset) + seconds(second);
  constexpr auto kEarliest = ceil<seconds>(system_clock::time_point::min());
  constexpr auto kLatest = floor<seconds>(system_clock::time_point::max()) - seconds(1);
  if (whole < kEarliest || whole > kLatest) return fail("time out of range");
  return time_point_cast<system_clock::duration>(whole) + nanoseconds(nanos);
}

std::string formatRFC3339Nano(system_clock::time_point time) {
  auto whole = floor<seconds>(time);
  auto nanos = duration_cast<nanoseconds>(time - whole).count();
  std::string text = fmt::format("{:%Y-%m-%dT%H:%M:%S}", whole);
  if (nanos != 0) {
    std::string fraction = fmt::format("{:09d}", nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + "Z";
}

}  // namespace ovrin
