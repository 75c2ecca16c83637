/*
 * Reduces a host to one spelling so that hosts can be compared as plain strings. canonicalHost
 * sends bracketed text and text with a colon to the IPv6 path and the rest to the domain path,
 * which converts each label, checks the joined result and may then find that it is an IPv4
 * address. IPv4-mapped IPv6 addresses and numeric IPv4 spellings both end in dottedQuad, so they
 * compare equal. isLocalHost relies on this form and expects its input to have been through
 * canonicalHost.
 */
#include "net/canonical_host.h"

#include <arpa/inet.h>
#include <idn2.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace ovrin::net {
namespace {

bool isASCII(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Independent of the locale, and leaves bytes outside A to Z as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The code points a URL parser refuses in a domain.
bool forbiddenInDomain(unsigned char c) {
  if (c <= 0x20 || c == 0x7f) return true;
  switch (c) {
    case '#': case '%': case '/': case ':': case '<': case '>': case '?':
    case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Gives at least one part, even for empty text, so callers may use back(). Empty labels are kept:
// "a..b" gives "a", "" and "b".
std::vector<std::string_view> splitDots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One IPv4 part as a URL parser reads it: 0x hex, a leading 0 octal, else
// decimal.
std::optional<std::uint64_t> ipv4Number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    // A bare "0x" leaves no digits and reads as 0.
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 16 && lower(c) >= 'a' && lower(c) <= 'f') {
      digit = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    // Refuses 8 and 9 in an octal part, so "08" is not a number.
    if (digit >= radix) return std::nullopt;
    value = value * radix + digit;
    // Checked after each digit, so value stays below 2^32 before the next multiplication and
    // cannot overflow 64 bits however long the part is.
    if (value > 0xffffffffull) return std::nullopt;  // too large for any part
  }
  return value;
}

// A URL parser reads a domain as IPv4 when its last label is a number.
bool endsInNumber(const std::vector<std::string_view>& labels) {
  std::string_view last = labels.back();
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && c >= '0' && c <= '9';
  // The all-digits test catches labels such as "09", which ipv4Number refuses. They still count as
  // numeric, so the host goes to parseIpv4 and is rejected instead of passing as a domain name.
  return digits || ipv4Number(last).has_value();
}

std::string dottedQuad(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xff,
                (address >> 8) & 0xff, address & 0xff);
  return text;
}

std::optional<std::string> parseIpv4(const std::vector<std::string_view>& labels) {
  if (labels.size() > 4) return std::nullopt;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto number = ipv4Number(labels[i]);
    if (!number) return std::nullopt;
    bool last = i + 1 == labels.size();
    if (!last) {
      if (*number > 255) return std::nullopt;
      address = (address << 8) | *number;
    } else {
      // The last part fills all bytes the earlier parts left over. "127.1" has two labels, so bits
      // is 8 * (5 - 2) = 24 and the address is 127 << 24 | 1, or 127.0.0.1. A single label gets
      // all 32 bits, which is why the arithmetic is done in 64.
      unsigned bits = 8 * static_cast<unsigned>(5 - labels.size());
      if (*number >> bits) return std::nullopt;
      address = (address << bits) | *number;
    }
  }
  return dottedQuad(static_cast<std::uint32_t>(address));
}

// RFC 5952 text, written here because inet_ntop also writes the deprecated
// IPv4-compatible addresses (::a.b.c.d) in dotted form.
std::string ipv6Text(const std::array<std::uint16_t, 8>& words) {
  int best = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    if (words[i] != 0) { ++i; continue; }
    int j = i;
    while (j < 8 && words[j] == 0) ++j;
    // The strict comparison keeps the first of two equally long zero runs, as RFC 5952 asks.
    if (j - i > bestLen) { best = i; bestLen = j - i; }
    i = j;
  }
  if (bestLen < 2) best = -1;  // a single zero field is not shortened
  std::string text = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      text += "::";
      // The loop's own ++i adds the last step. For ::1 the run is words 0 to 6, so i becomes 6
      // here and 7 on the next round, giving "[::1]".
      i += bestLen - 1;
      continue;
    }
    // No separator is needed right after the opening bracket or after "::", which already ends in
    // a colon.
    if (!text.ends_with(':') && text.size() > 1) text += ':';
    char word[5];
    std::snprintf(word, sizeof word, "%x", words[i]);
    text += word;
  }
  return text + "]";
}

std::optional<std::string> canonicalIpv6(std::string_view literal) {
  std::string text(literal);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return std::nullopt;
  std::array<std::uint16_t, 8> words{};
  for (int i = 0; i < 8; ++i) words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  bool mapped = words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0 && words[4] == 0 &&
                words[5] == 0xffff;
  if (mapped) {
    return dottedQuad(static_cast<std::uint32_t>(words[6]) << 16 | words[7]);
  }
  return ipv6Text(words);
}

// A label with characters beyond ASCII, through IDNA (UTS #46,
// non-transitional, as browsers do) to punycode.
std::optional<std::string> idnToASCII(std::string_view label) {
  std::string input(label);
  char* output = nullptr;
  int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()),
                          reinterpret_cast<std::uint8_t**>(&output), IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  // Takes ownership before the result is checked, so the buffer is freed on each way out.
  std::unique_ptr<char, decltype(&idn2_free)> owned(output, &idn2_free);
  if (rc != IDN2_OK || !output) return std::nullopt;
  std::string ascii(output);
  if (!isASCII(ascii)) return std::nullopt;
  return ascii;
}

std::optional<std::string> canonicalDomain(std::string_view host) {
  std::string ascii;
  // ASCII labels are only folded to lower case: IDNA's hyphen rules would
  // refuse names that browsers accept, such as "ab--c.example".
  auto parts = splitDots(host);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view label = parts[i];
    if (i > 0) ascii += '.';
    if (isASCII(label)) {
      for (char c : label) ascii += lower(c);
    } else {
      auto converted = idnToASCII(label);
      if (!converted) return std::nullopt;
      for (char c : *converted) ascii += lower(c);
    }
  }
  // Drops one trailing dot only: "example.com." becomes "example.com", while "example.com.." keeps
  // an empty last label and is refused below.
  if (ascii.ends_with('.')) ascii.pop_back();
  if (ascii.empty()) return std::nullopt;
  // The checks run on the converted text, because IDNA mapping can turn other characters into
  // ASCII ones. Full-width digits, for instance, become plain digits and may make the host an IPv4
  // address.
  for (unsigned char c : ascii) {
    if (forbiddenInDomain(c)) return std::nullopt;
  }
  auto labels = splitDots(ascii);
  for (std::string_view label : labels) {
    if (label.empty()) return std::nullopt;
  }
  if (endsInNumber(labels)) return parseIpv4(labels);
  return ascii;
}

}  // namespace

std::optional<std::string> canonicalHost(std::string_view host) {
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return std::nullopt;
    return canonicalIpv6(host.substr(1, host.size() - 2));
  }
  // A domain or IPv4 address cannot contain a colon, so "example.com:80" is tried as IPv6 and
  // refused; callers must strip the port first.
  if (host.find(':') != std::string_view::npos) return canonicalIpv6(host);
  return canonicalDomain(host);
}

bool isLocalHost(std::string_view canonical) {
  if (canonical == "localhost" || canonical.ends_with(".localhost")) return true;
  if (canonical == "[::1]" || canonical == "[::]") return true;
  std::string text(canonical);
  std::array<unsigned char, 4> ipv4{};
  // inet_pton takes only four decimal parts, so a short form such as "127.1" is not recognized
  // unless canonicalHost has expanded it.
  if (inet_pton(AF_INET, text.c_str(), ipv4.data()) != 1) return false;
  return ipv4[0] == 127 || text == "0.0.0.0";
}

}  // namespace ovrin::net
