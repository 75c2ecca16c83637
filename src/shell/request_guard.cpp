#include "shell/request_guard.h"

#include <algorithm>

#include "base/digest.h"
#include "base/random.h"
#include "base/text.h"

namespace ovrin::shell {
namespace {

constexpr std::size_t kSecretBytes = 32;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

RequestGuard::RequestGuard(std::string secret, const net::TcpListener& listener)
    : secret_(std::move(secret)), host_(listener) {}

bool RequestGuard::same_origin(const net::HttpRequest& request) const {
  if (!host_.named_by(request)) return false;
  auto origin = request.header("Origin");
  return !origin || host_.is_own_origin(*origin);
}

bool RequestGuard::bearer_matches(const net::HttpRequest& request) const {
  auto authorization = request.exact_header("Authorization");
  if (!authorization) return false;
  constexpr std::string_view kScheme = "bearer ";
  if (authorization->size() < kScheme.size() || ascii_lower(authorization->substr(0, kScheme.size())) != kScheme) return false;
  // Only the length, which is no secret, may show in the time taken.
  return equal_in_constant_time(authorization->substr(kScheme.size()), secret_);
}

Result<std::string> new_secret() {
  auto secret = TRY_WRAP(random_hex(kSecretBytes), "service secret");
  return secret;
}

bool valid_secret(std::string_view secret) {
  return secret.size() == 2 * kSecretBytes && std::all_of(secret.begin(), secret.end(), is_hex_digit);
}

}  // namespace ovrin::shell
