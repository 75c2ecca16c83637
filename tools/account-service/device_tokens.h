#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "net/http_server.h"

namespace ovrin::account_service {

// 32 random bytes as 64 lowercase hex digits.
Result<std::string> newDeviceToken();

// What is kept in a token's place: its SHA-256, as hex.
std::string tokenDigest(std::string_view token);

// The token of "Authorization: Bearer TOKEN" when the request carries one
// shaped like ours.
std::optional<std::string_view> bearerToken(const net::HTTPRequest& request);

}  // namespace ovrin::account_service
