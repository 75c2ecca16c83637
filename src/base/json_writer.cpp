#include "base/json_writer.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

#include "base/text.h"

namespace ovrin {
namespace {

namespace json = boost::json;

// What Go writes for each ASCII byte; empty when the byte stands as itself.
const std::array<std::string, 128>& asciiEscapes() {
  static const auto kTable = [] {
    std::array<std::string, 128> escapes;
    for (int b = 0; b < 0x20; ++b) escapes[b] = fmt::format("\\u{:04x}", b);
    // Escaped so that JSON embedded in HTML cannot open or close a tag.
    for (char c : {'<', '>', '&'}) escapes[c] = fmt::format("\\u{:04x}", c);
    escapes['"'] = "\\\"";
    escapes['\\'] = "\\\\";
    escapes['\n'] = "\\n";
    escapes['\r'] = "\\r";
    escapes['\t'] = "\\t";
    escapes['\b'] = "\\b";
    escapes['\f'] = "\\f";
    return escapes;
  }();
  return kTable;
}

// The escape for the character at the front of s (empty when it stands as
// itself) and the character's size in bytes.
std::pair<std::string_view, std::size_t> escapeOfFirst(std::string_view s) {
  const auto first = static_cast<unsigned char>(s[0]);
  if (first < 0x80) return {asciiEscapes()[first], 1};
  const UTF8Char c = decodeUTF8(s);
  if (!c.valid) return {"\\ufffd", 1};
  // Line and paragraph separators end a JavaScript string literal.
  if (c.code == 0x2028) return {"\\u2028", c.size};
  if (c.code == 0x2029) return {"\\u2029", c.size};
  return {{}, c.size};
}

// Shortest round-trip digits, in exponent form outside [1e-6, 1e21) as
// JavaScript does, which Go's JSON follows.
Status appendDouble(std::string& out, double d) {
  if (std::isnan(d)) return fail("json: unsupported value: NaN");
  if (std::isinf(d)) return fail(d > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
  const double magnitude = std::fabs(d);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  char buffer[64];
  const auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
  const auto end = std::to_chars(std::begin(buffer), std::end(buffer), d, format).ptr;
  out.append(std::begin(buffer), end);
  // Go drops the padding zero of a two-digit negative exponent: e-07 -> e-7.
  const std::size_t n = out.size();
  if (exponent && out.compare(n - 4, 3, "e-0") == 0) out.erase(n - 2, 1);
  return {};
}

class Writer {
 public:
  Writer(std::string& out, JSONStyle style) : out_(out), indented_(style == JSONStyle::Indented) {}

  Status Write(const json::value& v) {
    switch (v.kind()) {
      case json::kind::null:
        out_ += "null";
        return {};
      case json::kind::bool_:
        out_ += v.get_bool() ? "true" : "false";
        return {};
      case json::kind::int64:
        fmt::format_to(std::back_inserter(out_), "{}", v.get_int64());
        return {};
      case json::kind::uint64:
        fmt::format_to(std::back_inserter(out_), "{}", v.get_uint64());
        return {};
      case json::kind::double_:
        return appendDouble(out_, v.get_double());
      case json::kind::string:
        appendJSONString(out_, v.get_string());
        return {};
      case json::kind::array:
        return container(v.get_array(), '[', ']', [&](const json::value& item) { return Write(item); });
      case json::kind::object:
        return container(v.get_object(), '{', '}', [&](const json::key_value_pair& member) {
          appendJSONString(out_, member.key());
          out_ += indented_ ? ": " : ":";
          return Write(member.value());
        });
    }
    return {};
  }

 private:
  // Items between open and close, one a line when indented; an empty
  // container stays on one line.
  template <class Container, class WriteItem>
  Status container(const Container& items, char open, char close, WriteItem writeItem) {
    out_ += open;
    if (!items.empty()) {
      ++depth_;
      const char* separator = "";
      for (const auto& item : items) {
        out_ += separator;
        separator = ",";
        newLine();
        TRY(writeItem(item));
      }
      --depth_;
      newLine();
    }
    out_ += close;
    return {};
  }

  void newLine() {
    if (!indented_) return;
    out_ += '\n';
    out_.append(2 * depth_, ' ');
  }

  std::string& out_;
  bool indented_;
  std::size_t depth_ = 0;
};

}  // namespace

void appendJSONString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t copied = 0;  // s before this is already in out
  for (std::size_t i = 0; i < s.size();) {
    const auto [escape, size] = escapeOfFirst(s.substr(i));
    if (!escape.empty()) {
      out += s.substr(copied, i - copied);
      out += escape;
      copied = i + size;
    }
    i += size;
  }
  out += s.substr(copied);
  out += '"';
}

Status appendJSON(std::string& out, const boost::json::value& v, JSONStyle style) {
  const std::size_t before = out.size();
  Status status = Writer(out, style).Write(v);
  if (!status) out.resize(before);
  return status;
}

Result<std::string> writeJSON(const boost::json::value& v, JSONStyle style) {
  std::string out;
  TRY(appendJSON(out, v, style));
  return out;
}

}  // namespace ovrin
