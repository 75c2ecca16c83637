#include "account-service/email_address.h"

#include <algorithm>

#include "account-service/api_errors.h"
#include "base/text.h"

namespace ovrin::account_service {
namespace {

// Quoted local parts and comments are not worth what they would let through.
constexpr std::string_view kRefused = "<>()[],;:\\\"";

// Seen as unsigned, bytes from 0x80 up pass, so UTF-8 addresses are accepted; where char is signed
// they would be negative and fail the first test.
bool allowed(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte != 0x7F && kRefused.find(c) == std::string_view::npos;
}

}  // namespace

Result<std::string> normalizeEmail(std::string_view address) {
  if (address.size() > kMaxEmailBytes) return fail(invalidRequest("email: over 254 bytes"));
  const auto at = address.find('@');
  const bool oneAt = at != std::string_view::npos && address.find('@', at + 1) == std::string_view::npos;
  if (!oneAt || at == 0 || at + 1 == address.size() || !std::ranges::all_of(address, allowed)) {
    return fail(invalidRequest("email: not an e-mail address"));
  }
  return asciiLower(address);
}

}  // namespace ovrin::account_service
