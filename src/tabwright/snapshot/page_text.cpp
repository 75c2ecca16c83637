/*
 * Cleans and measures page text one code point at a time. Each function steps through the UTF-8 by
 * the size decodeUTF8 reports, so a cut falls between characters and not inside one. cutText
 * builds on firstChars, and normalizeText keeps the original bytes of what it does not drop.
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

// Finds the first range that does not end before code; code is in the table only if that range
// also starts at or before it. With ranges 5-9 and 20-22, 12 lands on 20-22 and fails. This needs
// the table's sorted order.
bool isFormatChar(char32_t code) {
  const auto* range = std::lower_bound(std::begin(kFormatChars), std::end(kFormatChars), code,
                                       [](const CodeRange& r, char32_t c) { return r.last < c; });
  return range != std::end(kFormatChars) && range->first <= code;
}

// The Unicode White_Space property.
bool isWhiteSpace(char32_t code) {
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
  bool spacePending = false;
  while (!text.empty()) {
    const UTF8Char c = decodeUTF8(text);
    const std::string_view bytes = text.substr(0, c.size);
    text.remove_prefix(c.size);
    // A dropped character leaves spacePending alone, so spaces on both sides of it still become
    // one.
    if (c.valid && (c.code == kGraphemeJoiner || isFormatChar(c.code))) continue;
    if (c.valid && isWhiteSpace(c.code)) {
      // A space is only noted here and written before the next kept character, which is why none
      // appears at either end.
      spacePending = !out.empty();
      continue;
    }
    if (spacePending) out += ' ';
    spacePending = false;
    out += bytes;
  }
  return out;
}

std::size_t charCount(std::string_view text) {
  std::size_t count = 0;
  for (; !text.empty(); ++count) text.remove_prefix(decodeUTF8(text).size);
  return count;
}

std::string_view firstChars(std::string_view text, std::size_t count) {
  std::size_t bytes = 0;
  for (; count > 0 && bytes < text.size(); --count) bytes += decodeUTF8(text.substr(bytes)).size;
  return text.substr(0, bytes);
}

// A longer text needs a limit of at least 3, as the subtraction is unsigned. With limit 40, a text
// of 41 characters becomes its first 37 and three dots.
std::string cutText(std::string_view text, std::size_t limit) {
  if (firstChars(text, limit).size() == text.size()) return std::string(text);
  std::string cut(firstChars(text, limit - 3));
  cut += "...";
  return cut;
}

}  // namespace ovrin::snapshot
