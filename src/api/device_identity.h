#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::api {

// The platform this device signs in from.
inline constexpr std::string_view kPlatform = "linux";

// The name the user sees for this device in the account: the host name
// without a trailing ".local", or "unknown".
std::string DeviceName();
std::string deviceNameFrom(std::optional<std::string_view> host_name);

// A stable identifier of this computer that does not reveal the machine's
// own: HMAC-SHA256 over the application's identifier keyed by the machine
// identifier, 64 lowercase hex digits; "unknown" without one.
std::string Fingerprint();
std::string fingerprintFrom(std::optional<std::string_view> machine_id);

}  // namespace ovrin::api
