/*
 * Turns a header map into text: names that are not tokens are skipped, values are flattened onto
 * one line, and the lines are appended in map order.
 */
#include "tabwright/policy/header_block.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"

namespace ovrin::policy {

namespace {

bool isTokenChar(char c) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  bool digit = c >= '0' && c <= '9';
  return letter || digit || kSymbols.find(c) != std::string_view::npos;
}

bool isHeaderName(std::string_view name) {
  // The empty name needs its own test, because all_of is true for an empty range.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return isTokenChar(c); });
}

// A value cannot break out of its line.
std::string headerValue(std::string_view value) {
  std::string flat(value);
  // Breaks turn into spaces before the trim, so one at the end disappears: "a\nb\r\n" gives "a b".
  std::replace_if(flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return std::string(trim(flat, " \t"));
}

}  // namespace

std::string serializeHeader(const HeaderMap& headers) {
  std::string block;
  for (const auto& [name, values] : headers) {  // std::map keeps names in byte order
    if (!isHeaderName(name)) continue;
    for (const auto& value : values) {
      block.append(name).append(": ").append(headerValue(value)).append("\r\n");
    }
  }
  return block;
}

}  // namespace ovrin::policy
