#include "base/quote.h"

#include <fmt/format.h>

#include <iterator>

#include "base/printable.h"
#include "base/text.h"

namespace ovrin {
namespace {

// \a..\r for U+0007..U+000D, in order.
constexpr std::string_view kControlLetters = "abtnvfr";

void appendByteEscape(std::string& out, unsigned char byte) {
  fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
}

void appendEscaped(std::string& out, char32_t code) {
  auto to = std::back_inserter(out);
  if (code >= 0x07 && code <= 0x0D) {
    out += '\\';
    out += kControlLetters[code - 0x07];
  } else if (code < 0x20 || code == 0x7F) {
    appendByteEscape(out, static_cast<unsigned char>(code));
  } else if (code < 0x10000) {
    fmt::format_to(to, "\\u{:04x}", static_cast<unsigned>(code));
  } else {
    fmt::format_to(to, "\\U{:08x}", static_cast<unsigned>(code));
  }
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const UTF8Char c = decodeUTF8(text);
    const std::string_view bytes = text.substr(0, c.size);
    text.remove_prefix(c.size);
    if (!c.valid) {
      appendByteEscape(out, static_cast<unsigned char>(bytes[0]));
    } else if (c.code == '"' || c.code == '\\') {
      out += '\\';
      out += bytes;
    } else if (isPrintable(c.code)) {
      out += bytes;
    } else {
      appendEscaped(out, c.code);
    }
  }
  out += '"';
  return out;
}

}  // namespace ovrin
