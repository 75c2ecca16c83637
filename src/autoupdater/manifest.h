#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::autoupdater {

// One platform's file of a release.
struct Artifact {
  std::string url;        // "url": where to download it
  std::string sha256;     // "sha256": its digest as 64 hex digits
  std::string signature;  // "signature": base64 Ed25519 signature, for builds that require one
};

// The JSON document the publisher serves at the manifest URL.
struct Manifest {
  std::int64_t schema = 0;
  std::string version;
  std::string publishedAt;  // RFC 3339, taken as written
  std::string notes;
  std::map<std::string, Artifact, std::less<>> artifacts;  // by "<os>/<processor>", e.g. "linux/amd64"
};

// Reads a manifest. Members not listed above are ignored, absent or null ones
// stay empty; a member of another type fails it.
Result<Manifest> decodeManifest(std::string_view text);

}  // namespace ovrin::autoupdater
