#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::account_service {

inline constexpr std::size_t kMaxEmailBytes = 254;

// The address as the service keeps and compares it: ASCII letters lowered.
// Fails (InvalidRequest) unless it is one local part and one domain around
// an "@", within 254 bytes, without white space, control characters or the
// characters that would make it more than one address in a mail header.
Result<std::string> normalizeEmail(std::string_view address);

}  // namespace ovrin::account_service
