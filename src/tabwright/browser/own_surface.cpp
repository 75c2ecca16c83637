#include "tabwright/browser/own_surface.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "net/canonical_host.h"

namespace ovrin::browser {

namespace fs = std::filesystem;
namespace urls = boost::urls;

namespace {

// Schemes whose URL carries another one, and which count as that one's origin.
constexpr std::array<std::string_view, 3> kWrappingSchemes = {"blob:", "filesystem:", "view-source:"};

std::string_view unwrap(std::string_view url) {
  for (bool peeled = true; peeled;) {
    peeled = false;
    for (auto scheme : kWrappingSchemes) {
      if (url.size() > scheme.size() && ascii_lower(url.substr(0, scheme.size())) == scheme) {
        url.remove_prefix(scheme.size());
        peeled = true;
      }
    }
  }
  return url;
}

bool isThisMachine(const urls::url_view& url) {
  auto host = net::canonicalHost(url.host());
  return host && net::isLocalHost(*host);
}

std::uint16_t portOf(const urls::url_view& url) {
  if (url.has_port() && !url.port().empty()) return url.port_number();
  auto scheme = ascii_lower(url.scheme());
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return 0;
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
  auto resolved_folder = fs::weakly_canonical(folder, ec);
  auto plain = path.lexically_normal();
  auto plain_folder = folder.lexically_normal();
  for (const auto& dir : {plain_folder, resolved_folder}) {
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
    std::error_code same_ec;
    if (entries->is_regular_file(same_ec) && fs::equivalent(entries->path(), file, same_ec)) return true;
  }
  return false;
}

}  // namespace

OwnSurface::OwnSurface(std::vector<std::uint16_t> ports, fs::path data_dir) : data_dir_(std::move(data_dir)) {
  std::erase(ports, 0);
  std::ranges::sort(ports);
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  ports_ = std::move(ports);
}

bool OwnSurface::covers(std::string_view url) const {
  auto parsed = urls::parse_uri(unwrap(url));
  if (!parsed) return false;
  if (ascii_lower(parsed->scheme()) == "file") {
    // The file name as the system will see it: up to a NUL, if any.
    auto path = parsed->path();
    return holdsFile(fs::path(path.substr(0, path.find('\0'))));
  }
  if (!parsed->has_authority() || !isThisMachine(*parsed)) return false;
  return std::ranges::binary_search(ports_, portOf(*parsed));
}

bool OwnSurface::holdsFile(const fs::path& file) const {
  if (data_dir_.empty() || file.empty()) return false;
  std::error_code ec;
  auto absolute = fs::absolute(file, ec);
  if (ec) return false;
  if (leadsInto(absolute, data_dir_)) return true;
  auto resolved = fs::weakly_canonical(absolute, ec);
  return !ec && isHardLinkInto(resolved, data_dir_);
}

std::vector<std::string> OwnSurface::patterns() const {
  std::vector<std::string> patterns;
  for (auto port : ports_) {
    patterns.push_back(fmt::format("*://*:{}/*", port));
    // A scheme's own port is not written in the URL.
    if (port == 80) patterns.insert(patterns.end(), {"http://*", "ws://*"});
    if (port == 443) patterns.insert(patterns.end(), {"https://*", "wss://*"});
  }
  if (!data_dir_.empty()) patterns.emplace_back("file://*");
  return patterns;
}

}  // namespace ovrin::browser
