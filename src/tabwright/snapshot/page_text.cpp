/*
 * Cleans page text and measures or cuts it by code points instead of bytes. normalizeText,
 * charCount and firstChars advance by the size decode_utf8 reports, so a cut does not split a
 * decoded character. cutText does not normalize, so a caller that wants the limit to apply to
 * cleaned text runs normalizeText first.
 */
#include "tabwright/snapshot/page_text.h"

#include <algorithm>
#include <iterator>

#include "base/text.h"

namespace ovrin::snapshot {

namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Sorted, disjoint, inclusive ranges of the category Cf.
constexpr CodeRange kFormatChars[] = {
#include "tabwright/snapshot/format_chars_table.inc"
};

constexpr char32_t kGraphemeJoiner = 0x034F;

bool is_format_char(char32_t code) {
  // Finds the first range ending at or after code. As the ranges are sorted and disjoint, no other
  // range can hold it, and comparing its first settles the answer.
  const auto* range = std::lower_bound(std::begin(kFormatChars), std::end(kFormatChars), code,
                                       [](const CodeRange& r, char32_t c) { return r.last < c; });
  return range != std::end(kFormatChars) && range->first <= code;
}

// The Unicode White_Space property.
bool is_white_space(char32_t code) {
  if (code < 0x80) return code == ' ' || (code >= 0x09 && code <= 0x0D);
  switch (code) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return code >= 0x2000 && code <= 0x200A;
  }
}

}  // namespace

std::string normalizeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space_pending = false;
  while (!text.empty()) {
    const Utf8Char c = decode_utf8(text);
    const std::string_view bytes = text.substr(0, c.size);
    text.remove_prefix(c.size);
    // Skipped without touching space_pending, so "a", space, U+200B, space, "b" still becomes "a
    // b".
    if (c.valid && (c.code == kGraphemeJoiner || is_format_char(c.code))) continue;
    if (c.valid && is_white_space(c.code)) {
      // Stays false until something is written, which drops leading space. A trailing run is only
      // remembered, never written.
      space_pending = !out.empty();
      continue;
    }
    if (space_pending) out += ' ';
    space_pending = false;
    out += bytes;
  }
  return out;
}

std::size_t charCount(std::string_view text) {
  std::size_t count = 0;
  for (; !text.empty(); ++count) text.remove_prefix(decode_utf8(text).size);
  return count;
}

std::string_view firstChars(std::string_view text, std::size_t count) {
  std::size_t bytes = 0;
  for (; count > 0 && bytes < text.size(); --count) bytes += decode_utf8(text.substr(bytes)).size;
  return text.substr(0, bytes);
}

std::string cutText(std::string_view text, std::size_t limit) {
  if (firstChars(text, limit).size() == text.size()) return std::string(text);
  // limit must be at least 3, or the unsigned subtraction wraps. With limit 40, a text of 41
  // characters keeps 37 and gains the dots.
  std::string cut(firstChars(text, limit - 3));
  cut += "...";
  return cut;
}

}  // namespace ovrin::snapshot
