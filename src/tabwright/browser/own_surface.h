#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::browser {

// What of Ovrin itself agents must never reach: the loopback ports it serves
// (the tool endpoint, the front end's server) and its data directory, which
// holds the tokens. Immutable; an empty one covers nothing.
class OwnSurface {
 public:
  OwnSurface() = default;
  OwnSurface(std::vector<std::uint16_t> ports, std::filesystem::path dataDir);

  // The URL is one of Ovrin's own pages or files: a host of this machine on
  // an own port, or a file URL that leads into the data directory (dot
  // segments, escapes and links resolved). blob:, filesystem: and
  // view-source: URLs count by the URL they carry.
  bool Covers(std::string_view url) const;
  // The file is in the data directory, or a link (symbolic anywhere in the
  // path, or hard) leads to one there.
  bool HoldsFile(const std::filesystem::path& file) const;
  // DevTools Fetch URL patterns that pause every request Covers() may be
  // true for: each own port on any host, and every file URL, since a link
  // from anywhere may lead into the data directory.
  std::vector<std::string> Patterns() const;

  const std::vector<std::uint16_t>& Ports() const { return ports_; }

 private:
  bool coversFile(std::string_view afterScheme) const;

  std::vector<std::uint16_t> ports_;
  std::filesystem::path dataDir_;
};

using OwnSurfacePtr = std::shared_ptr<const OwnSurface>;

}  // namespace ovrin::browser
