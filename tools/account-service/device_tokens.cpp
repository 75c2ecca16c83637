/*
 * Makes device tokens, digests them for keeping, and finds the one a request carries. bearerToken
 * accepts just the shape newDeviceToken produces; anything else reads as no token.
 */
#include "account-service/device_tokens.h"

#include <algorithm>

#include "base/digest.h"
#include "base/random.h"
#include "base/text.h"

namespace ovrin::account_service {
namespace {

constexpr std::size_t kTokenBytes = 32;
// Lower case, as the header is lowered before the comparison: scheme names ignore case.
constexpr std::string_view kScheme = "bearer ";

bool isToken(std::string_view text) {
  // Two digits for each byte, so 64. Upper-case digits are refused.
  return text.size() == 2 * kTokenBytes &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

Result<std::string> newDeviceToken() { return randomHex(kTokenBytes); }

std::string tokenDigest(std::string_view token) { return sha256Hex(token); }

std::optional<std::string_view> bearerToken(const net::HTTPRequest& request) {
  auto header = request.Header("Authorization");
  if (!header || header->size() < kScheme.size() || asciiLower(header->substr(0, kScheme.size())) != kScheme) {
    return std::nullopt;
  }
  auto token = trim(header->substr(kScheme.size()));
  if (!isToken(token)) return std::nullopt;
  return token;
}

}  // namespace ovrin::account_service
