/*
 * Makes device tokens, digests them for storage and picks them out of a request's Authorization
 * header. A header of another scheme or shape counts as no token, not as an error.
 */
#include "account-service/device_tokens.h"

#include <algorithm>

#include "base/digest.h"
#include "base/random.h"
#include "base/text.h"

namespace ovrin::account_service {
namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr std::string_view kScheme = "bearer ";

// Upper-case digits are refused: new tokens are lower case, and the digest is taken over the exact
// text.
bool is_token(std::string_view text) {
  return text.size() == 2 * kTokenBytes &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

Result<std::string> new_device_token() { return random_hex(kTokenBytes); }

std::string token_digest(std::string_view token) { return sha256_hex(token); }

std::optional<std::string_view> bearer_token(const net::HttpRequest& request) {
  auto header = request.header("Authorization");
  // The scheme is compared in lower case, its space included, so "BEARER " passes too.
  if (!header || header->size() < kScheme.size() || ascii_lower(header->substr(0, kScheme.size())) != kScheme) {
    return std::nullopt;
  }
  auto token = trim(header->substr(kScheme.size()));
  if (!is_token(token)) return std::nullopt;
  return token;
}

}  // namespace ovrin::account_service
