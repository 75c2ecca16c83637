/*
 * Answers two separate questions about a request to the local server: whether it names this server
 * and comes from its own pages, and whether it carries the run's secret. Neither test calls the
 * other, so the caller must ask for each one it needs.
 */
#include "shell/request_guard.h"

#include <algorithm>

#include "base/digest.h"
#include "base/random.h"
#include "base/text.h"

namespace ovrin::shell {
namespace {

// Counted before hex encoding, so the secret's text has twice as many characters.
constexpr std::size_t kSecretBytes = 32;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

RequestGuard::RequestGuard(std::string secret, const net::TCPListener& listener)
    : secret_(std::move(secret)), host_(listener) {}

bool RequestGuard::SameOrigin(const net::HTTPRequest& request) const {
  if (!host_.NamedBy(request)) return false;
  // Scripts and plain page visits send no Origin, so a missing one passes.
  auto origin = request.Header("Origin");
  return !origin || host_.IsOwnOrigin(*origin);
}

bool RequestGuard::BearerMatches(const net::HTTPRequest& request) const {
  auto authorization = request.ExactHeader("Authorization");
  if (!authorization) return false;
  constexpr std::string_view kScheme = "bearer ";
  // The scheme matches in any letter case; the secret after it must match byte for byte.
  if (authorization->size() < kScheme.size() || asciiLower(authorization->substr(0, kScheme.size())) != kScheme) return false;
  // Only the length, which is no secret, may show in the time taken.
  return equalInConstantTime(authorization->substr(kScheme.size()), secret_);
}

Result<std::string> newSecret() {
  auto secret = TRY_WRAP(randomHex(kSecretBytes), "service secret");
  return secret;
}

bool validSecret(std::string_view secret) {
  return secret.size() == 2 * kSecretBytes && std::all_of(secret.begin(), secret.end(), isHexDigit);
}

}  // namespace ovrin::shell
