#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ovrin::account_service {

// What a device says about itself when it signs in.
struct DeviceInfo {
  std::optional<std::string> platform = {};
  std::optional<std::string> deviceName = {};
  std::optional<std::string> fingerprint = {};
};

struct User {
  std::int64_t id = 0;
  std::string email;  // normalized
};

// A signed-in device: who its token speaks for.
struct Device {
  std::int64_t id = 0;
  std::int64_t userID = 0;
};

}  // namespace ovrin::account_service
