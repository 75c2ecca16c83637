#include "api/device_identity.h"

#include <gtest/gtest.h>

namespace ovrin::api {
namespace {

TEST(DeviceName, IsTheHostNameWithoutATrailingDotLocal) {
  const std::pair<std::optional<std::string_view>, std::string> cases[] = {
      {"studio.local", "studio"},  {"studio.LOCAL", "studio.LOCAL"}, {"studio.local.lan", "studio.local.lan"},
      {"studio", "studio"},        {"", "unknown"},                  {std::nullopt, "unknown"},
  };
  for (const auto& [host, want] : cases) EXPECT_EQ(deviceNameFrom(host), want) << host.value_or("(none)");
  EXPECT_FALSE(deviceName().empty());
}

TEST(Fingerprint, IsAKeyedHashThatHidesTheMachineIdentifier) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  // HMAC-sha256("ovrin-device") keyed by id, as `openssl dgst -sha256 -hmac` computes it.
  EXPECT_EQ(fingerprintFrom(id), "8ea866b193861a2de9f8005624c4ca0e8c3cf0e2b3c72c87784bff4694ae27d5");
  EXPECT_NE(fingerprintFrom("fedcba9876543210fedcba9876543210"), fingerprintFrom(id));
  EXPECT_EQ(fingerprintFrom(""), "unknown");
  EXPECT_EQ(fingerprintFrom(std::nullopt), "unknown");
  EXPECT_EQ(fingerprint(), fingerprint());
}

}  // namespace
}  // namespace ovrin::api
