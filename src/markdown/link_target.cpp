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

constexpr std::size_t kNpos = std::string_view::npos;

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters a URI reference may hold as they are.
bool uriChar(char c) {
  return isAlpha(c) || isDigit(c) || std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != kNpos;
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
std::string percentEncoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inFragment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool keep = c == '%' ? i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])
                         : uriChar(c) && !(c == '#' && inFragment);
    inFragment = inFragment || c == '#';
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
struct URIParts {
  std::optional<std::string_view> scheme, authority;
  std::string_view path;
  std::optional<std::string_view> query, fragment;
};

bool isScheme(std::string_view text) {
  return !text.empty() && isAlpha(text.front()) && std::all_of(text.begin(), text.end(), [](char c) {
    return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

URIParts split(std::string_view uri) {
  URIParts parts;
  if (auto colon = uri.find_first_of(":/?#"); colon != kNpos && uri[colon] == ':' && isScheme(uri.substr(0, colon))) {
    parts.scheme = uri.substr(0, colon);
    uri.remove_prefix(colon + 1);
  }
  if (uri.starts_with("//")) {
    auto end = std::min(uri.find_first_of("/?#", 2), uri.size());
    parts.authority = uri.substr(2, end - 2);
    uri.remove_prefix(end);
  }
  if (auto hash = uri.find('#'); hash != kNpos) {
    parts.fragment = uri.substr(hash + 1);
    uri = uri.substr(0, hash);
  }
  if (auto question = uri.find('?'); question != kNpos) {
    parts.query = uri.substr(question + 1);
    uri = uri.substr(0, question);
  }
  parts.path = uri;
  return parts;
}

// The path without "." and ".." segments (RFC 3986, 5.2.4), in one pass.
std::string removeDotSegments(std::string_view in) {
  std::string out;
  auto dropLastSegment = [&] { out.erase(std::min(out.rfind('/'), out.size())); };
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      dropLastSegment();
    } else if (in == "/..") {
      in = "/";
      dropLastSegment();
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
std::string merge(const URIParts& base, std::string_view path) {
  if (base.authority && base.path.empty()) return "/" + std::string(path);
  auto slash = base.path.rfind('/');
  return std::string(slash == kNpos ? std::string_view() : base.path.substr(0, slash + 1)) + std::string(path);
}

// The reference against the base (RFC 3986, 5.2.2); the base has a scheme,
// the reference none.
std::string resolved(const URIParts& base, const URIParts& reference) {
  std::optional<std::string_view> authority = reference.authority ? reference.authority : base.authority;
  std::optional<std::string_view> query = reference.query;
  std::string path;
  if (reference.authority || reference.path.starts_with('/')) {
    path = removeDotSegments(reference.path);
  } else if (!reference.path.empty()) {
    path = removeDotSegments(merge(base, reference.path));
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

LinkTargets::LinkTargets(std::string_view baseURL) {
  std::string base = percentEncoded(cleaned(baseURL));
  if (split(base).scheme) base_ = std::move(base);
}

std::optional<std::string> LinkTargets::Resolve(std::string_view href) const {
  std::string target = cleaned(href);
  auto parts = split(target);
  if (parts.scheme) {
    if (asciiLower(*parts.scheme) == "javascript") return std::nullopt;
    return target;
  }
  if (base_.empty()) return target;
  const URIParts base = split(base_);
  // A base like about:blank or mailto:, with no hierarchy, takes fragments
  // only, as in browsers.
  bool hierarchical = base.authority || base.path.starts_with('/');
  const std::string encoded = percentEncoded(target);
  const URIParts reference = split(encoded);
  if (!hierarchical && !(reference.path.empty() && !reference.authority && !reference.query)) return target;
  return resolved(base, reference);
}

}  // namespace ovrin::markdown
