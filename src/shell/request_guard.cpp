/*
 * Tests requests in two independent ways: by the Host and Origin they name, and by the secret they
 * carry. The accepted host spellings are built once from the port, and the free functions make and
 * check secrets of the same form the guard compares against.
 */
#include "shell/request_guard.h"

#include <openssl/crypto.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/random.h"
#include "base/text.h"

namespace ovrin::shell {
namespace {

constexpr std::size_t kSecretBytes = 32;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

RequestGuard::RequestGuard(std::string secret, std::uint16_t port)
    : secret_(std::move(secret)),
      host_ip_(fmt::format("127.0.0.1:{}", port)),
      host_name_(fmt::format("localhost:{}", port)) {}

bool RequestGuard::same_origin(const net::HttpRequest& request) const {
  auto host = request.header("Host");
  if (!host) return false;
  // Host names ignore case, so "LOCALHOST" with the right port passes.
  auto host_lower = ascii_lower(*host);
  if (host_lower != host_ip_ && host_lower != host_name_) return false;
  auto origin = request.header("Origin");
  // Scripts usually send no Origin, so its absence passes. One that is present must match, which
  // also turns away the literal "null".
  if (!origin) return true;
  auto origin_lower = ascii_lower(*origin);
  return origin_lower == "http://" + host_ip_ || origin_lower == "http://" + host_name_;
}

bool RequestGuard::bearer_matches(const net::HttpRequest& request) const {
  auto authorization = request.header("Authorization");
  if (!authorization) return false;
  constexpr std::string_view kScheme = "bearer ";
  // The scheme's case doesn't matter, but exactly one space is skipped: a second would count as
  // part of the token and fail the length test.
  if (authorization->size() < kScheme.size() || ascii_lower(authorization->substr(0, kScheme.size())) != kScheme) return false;
  return secret_matches(authorization->substr(kScheme.size()));
}

bool RequestGuard::secret_matches(std::string_view token) const {
  // Only the length, which is no secret, may show in the time taken.
  return token.size() == secret_.size() && CRYPTO_memcmp(token.data(), secret_.data(), secret_.size()) == 0;
}

Result<std::string> new_secret() {
  auto secret = TRY_WRAP(random_hex(kSecretBytes), "service secret");
  return secret;
}

// Upper-case digits are accepted too, yet secret_matches compares bytes, so a caller must send the
// secret in the case it was given.
bool valid_secret(std::string_view secret) {
  return secret.size() == 2 * kSecretBytes && std::all_of(secret.begin(), secret.end(), is_hex_digit);
}

}  // namespace ovrin::shell
