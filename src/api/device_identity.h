#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::api {

// The platform this device signs in from.
inline constexpr std::string_view kPlatform = "linux";

// The name the user sees for this device in the account: the host name
// without a trailing ".local", or "unknown".
std::string deviceName();
std::string deviceNameFrom(std::optional<std::string_view> hostName);

// A stable identifier of this computer that does not reveal the machine's
// own: HMAC-sha256 over the application's identifier keyed by the machine
// identifier, 64 lowercase hex digits; "unknown" without one.
std::string fingerprint();
std::string fingerprintFrom(std::optional<std::string_view> machineID);

}  // namespace ovrin::api
