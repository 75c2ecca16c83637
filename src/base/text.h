#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovrin {

// The first character of a UTF-8 string, decoded by Go's rules: overlong
// forms, surrogates and code points past U+10FFFF are invalid, and an invalid
// sequence counts as its first byte alone so decoding resynchronises there.
struct UTF8Char {
  char32_t code;  // U+FFFD when invalid
  std::size_t size;
  bool valid;
};

// Decodes the start of s, which must not be empty.
UTF8Char decodeUTF8(std::string_view s);

// text with each byte that does not begin a valid UTF-8 sequence replaced
// by U+FFFD.
std::string validUTF8(std::string text);

// s cut to at most max_bytes without splitting a character: the cut moves
// back over up to three continuation bytes.
std::string_view truncateUTF8(std::string_view s, std::size_t maxBytes);

// text with A-Z lowered and every other byte kept, whatever the locale: how
// keys, names and ids are compared.
std::string asciiLower(std::string_view text);

// ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kASCIISpace = " \t\n\v\f\r";

// text without any of chars at either end.
std::string_view trim(std::string_view text, std::string_view chars = kASCIISpace);

// A byte count as people read it: "812 bytes", "1 KiB", "50 MiB", "1.5 GiB"
// (binary units, at most one decimal, none when whole).
std::string formatBytes(std::size_t bytes);

}  // namespace ovrin
