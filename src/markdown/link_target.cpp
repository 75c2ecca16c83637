#include "markdown/link_target.h"

#include <algorithm>
#include <iterator>

#include "base/text.h"

// Reference resolution is RFC 3986's (section 5.2), written out here: the
// Boost.URL of this platform (1.81) carries a base's fragment over to an
// empty reference, keeps ".." segments above the root and decodes %2F in
// paths, each of which would send an agent somewhere else.

namespace ovrin::markdown {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters a URI reference may hold as they are.
bool uri_char(char c) {
  return is_alpha(c) || is_digit(c) || std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != npos;
}

// Browsers ignore white space and controls at the ends of a URL, and tabs
// and line breaks within it.
std::string cleaned(std::string_view href) {
  auto outer = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!href.empty() && outer(href.front())) href.remove_prefix(1);
  while (!href.empty() && outer(href.back())) href.remove_suffix(1);
  std::string clean;
  std::copy_if(href.begin(), href.end(), std::back_inserter(clean), [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
  return clean;
}

// Every byte a URI reference may not hold written as %XX: spaces, quotes,
// non-ASCII characters, a '%' that starts no escape, a second '#'.
std::string percent_encoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_fragment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool keep = c == '%' ? i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])
                         : uri_char(c) && !(c == '#' && in_fragment);
    in_fragment = in_fragment || c == '#';
    if (keep) {
      out += c;
    } else {
      constexpr std::string_view kHex = "0123456789ABCDEF";
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// A URI reference's components (RFC 3986, appendix B); an absent one is
// none, an empty one empty.
struct UriParts {
  std::optional<std::string_view> scheme, authority;
  std::string_view path;
  std::optional<std::string_view> query, fragment;
};

bool is_scheme(std::string_view text) {
  return !text.empty() && is_alpha(text.front()) && std::all_of(text.begin(), text.end(), [](char c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
  });
}

UriParts split(std::string_view uri) {
  UriParts parts;
  if (auto colon = uri.find_first_of(":/?#"); colon != npos && uri[colon] == ':' && is_scheme(uri.substr(0, colon))) {
    parts.scheme = uri.substr(0, colon);
    uri.remove_prefix(colon + 1);
  }
  if (uri.starts_with("//")) {
    auto end = std::min(uri.find_first_of("/?#", 2), uri.size());
    parts.authority = uri.substr(2, end - 2);
    uri.remove_prefix(end);
  }
  if (auto hash = uri.find('#'); hash != npos) {
    parts.fragment = uri.substr(hash + 1);
    uri = uri.substr(0, hash);
  }
  if (auto question = uri.find('?'); question != npos) {
    parts.query = uri.substr(question + 1);
    uri = uri.substr(0, question);
  }
  parts.path = uri;
  return parts;
}

// The path without "." and ".." segments (RFC 3986, 5.2.4), in one pass.
std::string remove_dot_segments(std::string_view in) {
  std::string out;
  auto drop_last_segment = [&] { out.erase(std::min(out.rfind('/'), out.size())); };
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      drop_last_segment();
    } else if (in == "/..") {
      in = "/";
      drop_last_segment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      auto end = std::min(in.find('/', 1), in.size());
      out.append(in.substr(0, end));
      in.remove_prefix(end);
    }
  }
  return out;
}

// A relative path against the base's (RFC 3986, 5.2.3).
std::string merge(const UriParts& base, std::string_view path) {
  if (base.authority && base.path.empty()) return "/" + std::string(path);
  auto slash = base.path.rfind('/');
  return std::string(slash == npos ? std::string_view() : base.path.substr(0, slash + 1)) + std::string(path);
}

// The reference against the base (RFC 3986, 5.2.2); the base has a scheme,
// the reference none.
std::string resolved(const UriParts& base, const UriParts& reference) {
  std::optional<std::string_view> authority = reference.authority ? reference.authority : base.authority;
  std::optional<std::string_view> query = reference.query;
  std::string path;
  if (reference.authority || reference.path.starts_with('/')) {
    path = remove_dot_segments(reference.path);
  } else if (!reference.path.empty()) {
    path = remove_dot_segments(merge(base, reference.path));
  } else {
    path = base.path;
    if (!query) query = base.query;
  }
  std::string out = std::string(*base.scheme) + ":";
  if (authority) out += "//" + std::string(*authority);
  out += path;
  if (query) out += "?" + std::string(*query);
  if (reference.fragment) out += "#" + std::string(*reference.fragment);
  return out;
}

}  // namespace

LinkTargets::LinkTargets(std::string_view base_url) {
  std::string base = percent_encoded(cleaned(base_url));
  if (split(base).scheme) base_ = std::move(base);
}

std::optional<std::string> LinkTargets::resolve(std::string_view href) const {
  std::string target = cleaned(href);
  auto parts = split(target);
  if (parts.scheme) {
    if (ascii_lower(*parts.scheme) == "javascript") return std::nullopt;
    return target;
  }
  if (base_.empty()) return target;
  const UriParts base = split(base_);
  // A base like about:blank or mailto:, with no hierarchy, takes fragments
  // only, as in browsers.
  bool hierarchical = base.authority || base.path.starts_with('/');
  const std::string encoded = percent_encoded(target);
  const UriParts reference = split(encoded);
  if (!hierarchical && !(reference.path.empty() && !reference.authority && !reference.query)) return target;
  return resolved(base, reference);
}

}  // namespace ovrin::markdown
