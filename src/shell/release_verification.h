#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "shell/update_provider/update_provider.h"

namespace ovrin::shell {

// The publisher's Ed25519 public key, which releases must then be signed with.
class ReleaseKey {
 public:
  // From the base64 of the raw 32-byte key.
  static Result<ReleaseKey> Parse(std::string_view base64);
  // Whether signature, in base64, is this key's signature of message.
  bool Verifies(std::string_view message, std::string_view signature) const;

 private:
  explicit ReleaseKey(std::string raw) : raw_(std::move(raw)) {}
  std::string raw_;
};

// What a release's signature signs, line by line, each ending in "\n":
//   ovrin-release
//   <version, as the manifest writes it>
//   <platform>/<processor>
//   <the file's SHA-256 in lowercase hex>
// so a signature vouches for one file as one version of one platform, and a
// compromised server cannot pass an old signed build off as a new one.
std::string signedReleaseText(const Release& release);

// Checks the downloaded file against the release: its SHA-256 digest, and
// with a key, the release's signature.
Status verifyDownload(const std::filesystem::path& file, const Release& release,
                       const std::optional<ReleaseKey>& key);

}  // namespace ovrin::shell
