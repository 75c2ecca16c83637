#include "base/duration.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "base/quote.h"

namespace ovrin {
namespace {

// Magnitudes are summed unsigned so that the smallest int64 fits.
constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
constexpr std::uint64_t kSecond = 1'000'000'000;

struct Unit {
  std::string_view name;
  std::uint64_t nanos;
};

constexpr Unit kUnits[] = {
    {"ns", 1},
    {"us", 1'000},
    {"\u00b5s", 1'000},  // micro sign
    {"\u03bcs", 1'000},  // Greek small letter mu
    {"ms", 1'000'000},
    {"s", kSecond},
    {"m", 60 * kSecond},
    {"h", 3600 * kSecond},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

Error invalid(std::string_view text) { return Error("time: invalid duration " + quote(text)); }

// Consumes the leading digits of s; none when the value passes 2^63.
std::optional<std::uint64_t> leadingInt(std::string_view& s) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (value > kLimit / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (value > kLimit) return std::nullopt;
  }
  s.remove_prefix(i);
  return value;
}

// Digits after a decimal point: value = digits / scale.
struct Fraction {
  std::uint64_t digits = 0;
  double scale = 1;
};

// Consumes the leading digits of s; digits past 63 bits of precision are
// dropped rather than refused.
Fraction leadingFraction(std::string_view& s) {
  Fraction fraction;
  bool full = false;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (full) continue;
    const std::uint64_t next = fraction.digits * 10 + static_cast<std::uint64_t>(s[i] - '0');
    full = fraction.digits > (kLimit - 1) / 10 || next > kLimit;
    if (!full) {
      fraction.digits = next;
      fraction.scale *= 10;
    }
  }
  s.remove_prefix(i);
  return fraction;
}

// Consumes one number and its unit from the front of s, which is not empty,
// giving its magnitude in nanoseconds. text is the whole input, for errors.
Result<std::uint64_t> parseTerm(std::string_view& s, std::string_view text) {
  if (!isDigit(s[0]) && s[0] != '.') return fail(invalid(text));
  const std::size_t beforeWhole = s.size();
  const auto whole = leadingInt(s);
  if (!whole) return fail(invalid(text));
  const bool hasWhole = s.size() != beforeWhole;

  Fraction fraction;
  bool hasFraction = false;
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    const std::size_t beforeFraction = s.size();
    fraction = leadingFraction(s);
    hasFraction = s.size() != beforeFraction;
  }
  if (!hasWhole && !hasFraction) return fail(invalid(text));

  const auto unitEnd = std::find_if(s.begin(), s.end(), [](char c) { return isDigit(c) || c == '.'; });
  const std::string_view name(s.begin(), unitEnd);
  s.remove_prefix(name.size());
  if (name.empty()) return fail(Error("time: missing unit in duration " + quote(text)));
  const auto* unit = std::find_if(std::begin(kUnits), std::end(kUnits), [&](const Unit& u) { return u.name == name; });
  if (unit == std::end(kUnits)) {
    return fail(Error(fmt::format("time: unknown unit {} in duration {}", quote(name), quote(text))));
  }

  if (*whole > kLimit / unit->nanos) return fail(invalid(text));
  std::uint64_t nanos = *whole * unit->nanos;
  if (fraction.digits > 0) {
    // A double keeps fractions of an hour accurate to the nanosecond.
    nanos += static_cast<std::uint64_t>(static_cast<double>(fraction.digits) *
                                        (static_cast<double>(unit->nanos) / fraction.scale));
    if (nanos > kLimit) return fail(invalid(text));
  }
  return nanos;
}

// Appends value / 10^digits in decimal, without trailing zeros in the
// fraction, nor a point when the fraction is zero.
void appendDecimal(std::string& out, std::uint64_t value, int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  fmt::format_to(std::back_inserter(out), "{}", value / scale);
  if (value % scale == 0) return;
  std::string fraction = fmt::format("{:0{}}", value % scale, digits);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  out += '.';
  out += fraction;
}

// Units for durations under a second: the first whose bound exceeds the value.
struct SmallUnit {
  std::uint64_t below;
  int digits;  // of the value that fall after the point in this unit
  std::string_view name;
};

constexpr SmallUnit kSmallUnits[] = {
    {1'000, 0, "ns"},
    {1'000'000, 3, "\u00b5s"},
    {kSecond, 6, "ms"},
};

}  // namespace

Result<std::chrono::nanoseconds> parseDuration(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return fail(invalid(text));

  std::uint64_t total = 0;
  while (!s.empty()) {
    const std::uint64_t term = TRY(parseTerm(s, text));
    if (term > kLimit - total) return fail(invalid(text));
    total += term;
  }
  if (!negative && total == kLimit) return fail(invalid(text));
  // Unsigned negation wraps to the two's complement, reaching the smallest int64.
  return std::chrono::nanoseconds(static_cast<std::int64_t>(negative ? 0 - total : total));
}

std::string formatDuration(std::chrono::nanoseconds d) {
  const std::int64_t count = d.count();
  if (count == 0) return "0s";
  const auto bits = static_cast<std::uint64_t>(count);
  const std::uint64_t u = count < 0 ? 0 - bits : bits;  // the magnitude
  std::string out = count < 0 ? "-" : "";

  if (u < kSecond) {
    const auto* unit = std::find_if(std::begin(kSmallUnits), std::end(kSmallUnits),
                                    [&](const SmallUnit& small) { return u < small.below; });
    appendDecimal(out, u, unit->digits);
    out += unit->name;
    return out;
  }
  const std::uint64_t seconds = u / kSecond;
  auto to = std::back_inserter(out);
  if (seconds >= 3600) fmt::format_to(to, "{}h", seconds / 3600);
  if (seconds >= 60) fmt::format_to(to, "{}m", seconds / 60 % 60);
  appendDecimal(out, u % (60 * kSecond), 9);
  out += 's';
  return out;
}

}  // namespace ovrin
