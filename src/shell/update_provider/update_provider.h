#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::shell {

// What the updater asks a provider: is there a release newer than
// currentVersion for this platform ("linux") and processor ("amd64")?
struct CheckRequest {
  std::string currentVersion = {};
  std::string platform = {};
  std::string arch = {};
};

// The file a release offers for the platform asked about.
struct ArtifactInfo {
  std::string fileName = {};  // as the publisher names it; never used as a local path
  std::string platform = {};
  std::string arch = {};
};

// How the updater checks the downloaded file before installing it.
struct VerificationInfo {
  std::string algorithm = {};  // "sha256"
  std::string digest = {};     // raw bytes
  std::string signature = {};  // base64 of an Ed25519 signature, as published; empty when unsigned
};

// A release newer than the running version, as a provider describes it.
struct Release {
  std::string version = {};
  std::string notes = {};
  std::string publishedAt = {};
  ArtifactInfo artifact = {};
  VerificationInfo verification = {};
  boost::json::object providerData = {};  // the provider's own, for its Download
};

// Takes the next piece of a download; a failure stops it.
using DownloadWriter = std::function<Status(std::string_view piece)>;
// Bytes received so far and the announced total, -1 when not announced.
using DownloadProgress = std::function<void(std::int64_t downloaded, std::int64_t total)>;

// Where the updater learns of releases and fetches them. Safe to call from
// any thread.
class UpdateProvider {
 public:
  virtual ~UpdateProvider() = default;

  virtual std::string Name() const = 0;
  // The newest release when it is newer than the request's version; none otherwise.
  virtual Result<std::optional<Release>> Check(const Context& ctx, const CheckRequest& request) const = 0;
  // Writes the release's file to dst; progress, when set, after each piece.
  virtual Status Download(const Context& ctx, const Release& release, const DownloadWriter& dst,
                          const DownloadProgress& progress) const = 0;
};

}  // namespace ovrin::shell
