#include "tabwright/browser/own_surface.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "net/canonical_host.h"
#include "net/url_authority.h"

namespace ovrin::browser {

namespace fs = std::filesystem;

namespace {

// Schemes whose URL carries another one, and which count as that one's origin.
constexpr std::array<std::string_view, 3> kWrappingSchemes = {"blob:", "filesystem:", "view-source:"};
// Schemes a browser parses with an authority however many slashes follow,
// a backslash counting as one.
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"http", "https", "ws", "wss", "ftp", "file"};

// The URL as a browser reads it before parsing: without surrounding spaces
// and controls, without tabs and line breaks anywhere.
std::string prepared(std::string_view url) {
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!url.empty() && isBlank(url.front())) url.remove_prefix(1);
  while (!url.empty() && isBlank(url.back())) url.remove_suffix(1);
  std::string out;
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

std::string_view unwrap(std::string_view url) {
  for (bool peeled = true; peeled;) {
    peeled = false;
    for (auto scheme : kWrappingSchemes) {
      if (url.size() > scheme.size() && asciiLower(url.substr(0, scheme.size())) == scheme) {
        url.remove_prefix(scheme.size());
        peeled = true;
      }
    }
  }
  return url;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
      out.push_back(static_cast<char>(value));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A special URL's authority, from what follows "scheme:": leading slashes
// skipped, backslashes read as slashes.
std::string authorityOf(std::string_view afterScheme) {
  std::string text(afterScheme);
  std::replace(text.begin(), text.end(), '\\', '/');
  auto start = text.find_first_not_of('/');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_first_of("/?#", start) - start);
}

// The port an authority names, the scheme's when it writes none; nullopt
// for one that is no port number.
std::optional<std::uint32_t> portOf(std::string_view digits, std::string_view scheme) {
  if (digits.empty()) return net::defaultPort(scheme).value_or(0);
  std::uint32_t port = 0;
  auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || stop != digits.data() + digits.size() || port > 65535) return std::nullopt;
  return port;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
  auto rest = path.lexically_relative(folder);
  return !rest.empty() && *rest.begin() != "..";
}

// Both the path as written and with its links resolved, against the folder
// both ways too: a folder reached through a link counts either way.
bool leadsInto(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  auto resolved = fs::weakly_canonical(path, ec);
  auto resolvedFolder = fs::weakly_canonical(folder, ec);
  auto plain = path.lexically_normal();
  auto plainFolder = folder.lexically_normal();
  for (const auto& dir : {plainFolder, resolvedFolder}) {
    if (dir.empty()) continue;
    if (isWithin(plain, dir) || (!resolved.empty() && isWithin(resolved, dir))) return true;
  }
  return false;
}

// A second name of a file there: only a file with more than one link can be one.
bool isHardLinkInto(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || fs::hard_link_count(file, ec) < 2 || ec) return false;
  auto entries = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
  for (auto end = fs::recursive_directory_iterator(); !ec && entries != end; entries.increment(ec)) {
    std::error_code sameEc;
    if (entries->is_regular_file(sameEc) && fs::equivalent(entries->path(), file, sameEc)) return true;
  }
  return false;
}

}  // namespace

OwnSurface::OwnSurface(std::vector<std::uint16_t> ports, fs::path dataDir) : dataDir_(std::move(dataDir)) {
  std::erase(ports, 0);
  std::ranges::sort(ports);
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  ports_ = std::move(ports);
}

bool OwnSurface::Covers(std::string_view url) const {
  const auto text = prepared(url);
  const auto inner = unwrap(text);
  const auto colon = inner.find(':');
  if (colon == std::string_view::npos) return false;
  const auto scheme = asciiLower(inner.substr(0, colon));
  if (std::ranges::find(kSpecialSchemes, scheme) == kSpecialSchemes.end()) return false;
  if (scheme == "file") return coversFile(inner.substr(colon + 1));
  const auto authority = authorityOf(inner.substr(colon + 1));
  const auto parts = net::splitAuthority(authority);
  auto port = portOf(parts.port, scheme);
  if (!port) return false;
  auto host = net::canonicalHost(percentDecoded(parts.host));
  if (!host || !net::isLocalHost(*host)) return false;
  return std::ranges::binary_search(ports_, *port);
}

// What follows "file:": an optional "//host", then the path up to a query
// or fragment. The file name is what the system will see: decoded, up to a
// NUL if any.
bool OwnSurface::coversFile(std::string_view afterScheme) const {
  std::string text(afterScheme);
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string_view rest = text;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_of("/?#")));
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto path = percentDecoded(rest);
  path = path.substr(0, path.find('\0'));
  if (!path.starts_with('/')) path.insert(0, "/");
  return HoldsFile(fs::path(path));
}

bool OwnSurface::HoldsFile(const fs::path& file) const {
  if (dataDir_.empty() || file.empty()) return false;
  std::error_code ec;
  auto absolute = fs::absolute(file, ec);
  if (ec) return false;
  if (leadsInto(absolute, dataDir_)) return true;
  auto resolved = fs::weakly_canonical(absolute, ec);
  return !ec && isHardLinkInto(resolved, dataDir_);
}

std::vector<std::string> OwnSurface::Patterns() const {
  std::vector<std::string> patterns;
  for (auto port : ports_) {
    patterns.push_back(fmt::format("*://*:{}/*", port));
    // A scheme's own port is not written in the URL.
    if (port == 80) patterns.insert(patterns.end(), {"http://*", "ws://*"});
    if (port == 443) patterns.insert(patterns.end(), {"https://*", "wss://*"});
  }
  if (!dataDir_.empty()) patterns.emplace_back("file://*");
  return patterns;
}

}  // namespace ovrin::browser
