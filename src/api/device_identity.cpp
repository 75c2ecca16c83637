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

std::string deviceNameFrom(std::optional<std::string_view> hostName) {
  auto name = hostName.value_or("");
  if (name.ends_with(".local")) name.remove_suffix(std::string_view(".local").size());
  return name.empty() ? std::string(kUnknown) : std::string(name);
}

std::string deviceName() { return deviceNameFrom(platform::hostName()); }

std::string fingerprintFrom(std::optional<std::string_view> machineID) {
  if (!machineID || machineID->empty()) return std::string(kUnknown);
  return hmacSHA256Hex(*machineID, kApplicationID);
}

std::string fingerprint() { return fingerprintFrom(platform::machineID()); }

}  // namespace ovrin::api
