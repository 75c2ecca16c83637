#include "account-service/sign_in_codes.h"

#include <cstdint>

#include <fmt/format.h>

#include "base/digest.h"
#include "base/random.h"

namespace ovrin::account_service {
namespace {

constexpr std::uint32_t kCodes = 1'000'000;
// Draws at or above this would make the low codes likelier: they are drawn again.
constexpr std::uint32_t kUnbiasedLimit = UINT32_MAX - (UINT32_MAX % kCodes);
constexpr std::size_t kSaltBytes = 16;

}  // namespace

Result<std::string> newSignInCode() {
  while (true) {
    const auto hex = TRY(randomHex(sizeof(std::uint32_t)));
    const auto draw = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    if (draw < kUnbiasedLimit) return fmt::format("{:06}", draw % kCodes);
  }
}

Result<SealedCode> sealCode(std::string_view code) {
  auto salt = TRY(randomHex(kSaltBytes));
  auto digest = hmacSHA256Hex(salt, code);
  return SealedCode{.salt = std::move(salt), .digest = std::move(digest)};
}

bool codeMatches(const SealedCode& sealed, std::string_view code) {
  return equalInConstantTime(hmacSHA256Hex(sealed.salt, code), sealed.digest);
}

}  // namespace ovrin::account_service
