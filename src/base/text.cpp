#include "base/text.h"

#include <fmt/format.h>

namespace ovrin {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// How a lead byte starts a sequence: its length and the range its first
// continuation byte must fall in. The narrowed ranges exclude overlong forms,
// surrogates and code points past U+10FFFF.
struct Lead {
  std::size_t size;  // 0 for a byte that cannot start a sequence
  unsigned char low;
  unsigned char high;
};

constexpr Lead leadOf(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

UTF8Char decodeUTF8(std::string_view s) {
  const auto first = static_cast<unsigned char>(s[0]);
  if (first < 0x80) return {first, 1, true};
  constexpr UTF8Char kInvalid{kReplacement, 1, false};
  const Lead lead = leadOf(first);
  if (lead.size == 0 || s.size() < lead.size) return kInvalid;
  const auto second = static_cast<unsigned char>(s[1]);
  if (second < lead.low || second > lead.high) return kInvalid;
  // The lead byte keeps 7 - size payload bits.
  char32_t code = first & (0x7F >> lead.size);
  code = (code << 6) | (second & 0x3F);
  for (std::size_t i = 2; i < lead.size; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!isContinuation(b)) return kInvalid;
    code = (code << 6) | (b & 0x3F);
  }
  return {code, lead.size, true};
}

std::string validUTF8(std::string text) {
  std::string valid;
  bool changed = false;
  for (std::size_t i = 0; i < text.size();) {
    UTF8Char c = decodeUTF8(std::string_view(text).substr(i));
    if (!c.valid && !changed) {
      valid.assign(text, 0, i);
      changed = true;
    }
    if (changed) valid.append(c.valid ? std::string_view(text).substr(i, c.size) : std::string_view("\uFFFD"));
    i += c.size;
  }
  return changed ? valid : text;
}

std::string_view truncateUTF8(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // A character has at most three continuation bytes; past that it is not
  // UTF-8 and any cut will do.
  const std::size_t lowest = maxBytes >= 3 ? maxBytes - 3 : 0;
  std::size_t cut = maxBytes;
  while (cut > lowest && isContinuation(static_cast<unsigned char>(s[cut]))) --cut;
  return s.substr(0, cut);
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace ovrin

namespace ovrin {

std::string formatBytes(std::size_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  auto text = fmt::format("{:.1f}", value);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text + " " + kUnits[unit];
}

std::string_view trim(std::string_view text, std::string_view chars) {
  auto first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

}  // namespace ovrin
