#pragma once

#include <string>
#include <string_view>

namespace ovrin {

// SHA-256 of data, as 64 lowercase hex digits.
std::string sha256Hex(std::string_view data);

// HMAC-sha256 of data under key, as 64 lowercase hex digits.
std::string hmacSHA256Hex(std::string_view key, std::string_view data);

// Compares two secrets' digests in time that does not depend on where they differ.
bool equalInConstantTime(std::string_view a, std::string_view b);

}  // namespace ovrin
