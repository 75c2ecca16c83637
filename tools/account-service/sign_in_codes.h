#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::account_service {

// A sign-in code as it is kept: a salt of its own and the code's HMAC-sha256
// under it, so a copy of the database gives no code away.
struct SealedCode {
  std::string salt;
  std::string digest;
};

// Six decimal digits, each value equally likely, from the secure random source.
Result<std::string> newSignInCode();

Result<SealedCode> sealCode(std::string_view code);

// Whether code is the one sealed, in time that does not depend on where
// they differ.
bool codeMatches(const SealedCode& sealed, std::string_view code);

}  // namespace ovrin::account_service
