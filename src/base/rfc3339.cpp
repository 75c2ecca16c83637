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

  int number(std::size_t width) {
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      char c = next();
      if (c < '0' || c > '9') ok_ = false;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  void expect(char want) {
    if (next() != want) ok_ = false;
  }
  bool accept(char want) {
    if (pos_ >= text_.size() || text_[pos_] != want) return false;
    ++pos_;
    return true;
  }
  // The digits after a decimal point as nanoseconds.
  std::int64_t fraction() {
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
  char next() { return pos_ < text_.size() ? text_[pos_++] : '\0'; }
  bool ok() const { return ok_ && pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

Result<system_clock::time_point> parseRFC3339(std::string_view text) {
  auto invalid = [] { return fail("not an RFC 3339 time"); };
  Reader in(text);
  int year = in.number(4);
  in.expect('-');
  int month = in.number(2);
  in.expect('-');
  int day = in.number(2);
  in.expect('T');
  int hour = in.number(2);
  in.expect(':');
  int minute = in.number(2);
  in.expect(':');
  int second = in.number(2);
  std::int64_t nanos = in.accept('.') ? in.fraction() : 0;
  int offset = 0;  // minutes east of UTC
  if (!in.accept('Z')) {
    char sign = in.next();
    int offset_hours = in.number(2);
    in.expect(':');
    int offset_minutes = in.number(2);
    if ((sign != '+' && sign != '-') || offset_hours > 23 || offset_minutes > 59) return invalid();
    offset = (sign == '-' ? -1 : 1) * (offset_hours * 60 + offset_minutes);
  }
  if (!in.ok()) return invalid();
  year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return invalid();

  auto whole = sys_days(date) + hours(hour) + minutes(minute - offset) + seconds(second);
  constexpr auto earliest = ceil<seconds>(system_clock::time_point::min());
  constexpr auto latest = floor<seconds>(system_clock::time_point::max()) - seconds(1);
  if (whole < earliest || whole > latest) return fail("time out of range");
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
