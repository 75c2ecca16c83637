#include "api/device_identity.h"

#include "base/digest.h"
#include "platform/machine.h"

namespace ovrin::api {

namespace {

constexpr std::string_view kUnknown = "unknown";
// Keyed by the machine identifier, so other programs that hash it get other
// values and none can be traced back to it.
constexpr std::string_view kApplicationID = "ovrin-device";

}  // namespace

std::string deviceNameFrom(std::optional<std::string_view> host_name) {
  auto name = host_name.value_or("");
  if (name.ends_with(".local")) name.remove_suffix(std::string_view(".local").size());
  return name.empty() ? std::string(kUnknown) : std::string(name);
}

std::string DeviceName() { return deviceNameFrom(platform::host_name()); }

std::string fingerprintFrom(std::optional<std::string_view> machine_id) {
  if (!machine_id || machine_id->empty()) return std::string(kUnknown);
  return hmac_sha256_hex(*machine_id, kApplicationID);
}

std::string Fingerprint() { return fingerprintFrom(platform::machine_id()); }

}  // namespace ovrin::api
