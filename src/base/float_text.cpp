/*
 * Formats a double in scientific form first, then uses the exponent found there to keep that text
 * or switch to fixed form.
 */
#include "base/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ovrin {

namespace {

std::string chars(double value, std::chars_format format) {
  char buffer[64];
  auto end = std::to_chars(std::begin(buffer), std::end(buffer), value, format).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string formatFloat(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  std::string scientific = chars(value, std::chars_format::scientific);
  // 123456 becomes 1.23456e+05, so 5 selects fixed; 1000000 becomes 1e+06, so 6 keeps scientific.
  int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
  if (value != 0 && (exponent < -4 || exponent >= 6)) return scientific;
  return chars(value, std::chars_format::fixed);
}

}  // namespace ovrin
