#include "tabwright/policy/host_pattern.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"
#include "net/canonical_host.h"

namespace ovrin::policy {

namespace {

bool isWildcard(char c) { return c == '*' || c == '?'; }

bool hasWildcard(std::string_view text) { return std::any_of(text.begin(), text.end(), isWildcard); }

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

Error notAHost(std::string_view written) {
  return Error(fmt::format("invalid host pattern in policy: {}. Expected a host name or address, with * and ? as "
                           "wildcards and an optional :port",
                           quote(written)));
}

// Without an escape character, these would let a pattern smuggle regex
// syntax (alternation, anchors) into a rule.
Status refuseRegexSyntax(std::string_view written) {
  if (written.find_first_of("|\\^$") == std::string_view::npos) return {};
  return fail(fmt::format(
      "invalid host pattern in policy: {}. Regular expressions are not supported. Only wildcard characters * and ? "
      "are supported",
      quote(written)));
}

struct Split {
  std::string_view host;
  std::optional<std::string_view> port;
};

// "[v6]:port", "host:port", "host", or a bare IPv6 literal (two colons or
// more), which has no port.
std::optional<Split> splitPort(std::string_view written) {
  if (written.starts_with('[')) {
    auto close = written.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    auto rest = written.substr(close + 1);
    if (rest.empty()) return Split{written, std::nullopt};
    if (!rest.starts_with(':')) return std::nullopt;
    return Split{written.substr(0, close + 1), rest.substr(1)};
  }
  auto colon = written.find(':');
  if (colon == std::string_view::npos || written.find(':', colon + 1) != std::string_view::npos) {
    return Split{written, std::nullopt};
  }
  return Split{written.substr(0, colon), written.substr(colon + 1)};
}

// "" for every port, the decimal number, or a wildcard pattern over digits.
std::optional<std::string> canonicalPort(std::string_view port) {
  if (port.empty()) return std::nullopt;
  if (std::all_of(port.begin(), port.end(), [](char c) { return c == '*'; })) return std::string();
  bool digitsOrWildcards =
      std::all_of(port.begin(), port.end(), [](char c) { return isWildcard(c) || (c >= '0' && c <= '9'); });
  if (!digitsOrWildcards) return std::nullopt;
  if (hasWildcard(port)) return std::string(port);
  unsigned number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) return std::nullopt;
  return std::to_string(number);
}

// One label of a wildcard pattern: lower case, or punycode for a label
// without wildcards beyond ASCII. Validity is checked with the wildcards read
// as letters.
std::optional<std::string> canonicalLabel(std::string_view label) {
  if (label.empty()) return std::nullopt;
  std::string probe(label);
  std::replace_if(probe.begin(), probe.end(), isWildcard, 'a');
  auto canonical = net::canonicalHost(probe);
  if (!canonical) return std::nullopt;
  if (isASCII(label)) return asciiLower(label);
  if (hasWildcard(label) || canonical->find('.') != std::string::npos) return std::nullopt;
  return canonical;
}

// The canonical text of a host part with wildcards, label by label.
std::optional<std::string> canonicalWildcardHost(std::string_view host) {
  if (host.find(':') != std::string_view::npos) {
    // An IPv6 pattern compares with the address's canonical text.
    std::string literal = host.starts_with('[') ? std::string(host) : fmt::format("[{}]", host);
    auto inner = std::string_view(literal).substr(1, literal.size() - 2);
    bool addressText = literal.ends_with(']') && std::all_of(inner.begin(), inner.end(), [](char c) {
      return isWildcard(c) || c == ':' || c == '.' || std::isxdigit(static_cast<unsigned char>(c));
    });
    if (!addressText) return std::nullopt;
    return asciiLower(literal);
  }
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string canonical;
  for (std::size_t start = 0;;) {
    auto dot = host.find('.', start);
    auto label = canonicalLabel(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (!label) return std::nullopt;
    canonical += *label;
    if (dot == std::string_view::npos) return canonical;
    canonical += '.';
    start = dot + 1;
  }
}

HostShape shapeOf(std::string_view canonical) {
  if (!hasWildcard(canonical)) return HostShape::Exact;
  if (canonical.starts_with("*.") && !hasWildcard(canonical.substr(2))) return HostShape::Suffix;
  return HostShape::Wildcard;
}

}  // namespace

Result<HostPattern> parseHostPattern(std::string_view written) {
  TRY(refuseRegexSyntax(written));
  auto split = splitPort(written);
  if (!split) return fail(notAHost(written));
  HostPattern pattern;
  if (split->port) {
    auto port = canonicalPort(*split->port);
    if (!port) return fail(notAHost(written));
    pattern.port = std::move(*port);
  }
  std::string_view host = split->host;
  if (!host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return c == '*'; })) {
    pattern.shape = HostShape::Any;
    pattern.host = "*";
    return pattern;
  }
  auto canonical = hasWildcard(host) ? canonicalWildcardHost(host) : net::canonicalHost(host);
  if (!canonical) return fail(notAHost(written));
  pattern.host = std::move(*canonical);
  pattern.shape = shapeOf(pattern.host);
  return pattern;
}

bool canMatchIpv4(const HostPattern& pattern) {
  if (pattern.shape == HostShape::Any) return true;
  if (pattern.shape == HostShape::Exact) {
    unsigned char address[4];
    return inet_pton(AF_INET, pattern.host.c_str(), address) == 1;
  }
  return std::all_of(pattern.host.begin(), pattern.host.end(),
                     [](char c) { return isWildcard(c) || c == '.' || (c >= '0' && c <= '9'); });
}

bool wildcardMatch(std::string_view pattern, std::string_view text) {
  // Greedy with one point to come back to: the last * seen, and how much
  // of the text it has taken so far. Linear in each input per star.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, taken = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      taken = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++taken;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace ovrin::policy
