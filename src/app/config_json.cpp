/*
 * Converts the settings record to and from the JSON object the front end exchanges. Both
 * directions spell out the same keys, so a new setting has to be added to each. Reading goes
 * member by member through readMember, and the first one that does not convert ends it with an
 * error naming the key.
 */
#include "app/config_json.h"

#include <boost/json/value_to.hpp>
#include <fmt/format.h>

namespace ovrin::app {

namespace json = boost::json;

namespace {

template <class T>
Status readMember(const json::object& object, std::string_view key, T& out) {
  // An absent or null member is no error and leaves out as the caller set it; out is written only
  // after a successful conversion.
  const auto* found = object.if_contains(key);
  if (found == nullptr || found->is_null()) return {};
  auto converted = json::try_value_to<T>(*found);
  if (!converted) return fail(fmt::format("config member {}: {}", key, converted.error().message()));
  out = std::move(*converted);
  return {};
}

}  // namespace

json::value configToJSON(const config::Config& config) {
  json::array policies;
  for (const auto& policy : config.policies) policies.push_back({{"Path", policy.path}, {"Enabled", policy.enabled}});
  // Boost.JSON makes an object of a brace list only when every element is a pair starting with a
  // string. Timeout is a bare count of nanoseconds, so 30 seconds goes out as 30000000000.
  return {{"ChromeDataDir", config.chromeDataDir}, {"CDPUrl", config.cdpURL},
          {"CDPToken", config.cdpToken},           {"MaxOutput", config.maxOutput},
          {"Timeout", config.timeout.count()},     {"MaxWorkers", config.maxWorkers},
          {"SetupCompleted", config.setupCompleted}, {"Policies", std::move(policies)},
          {"DemoMode", config.demoMode}};
}

Result<config::Config> configFromJSON(const json::value& value) {
  if (value.is_null()) return fail("config must not be nil");
  if (!value.is_object()) return fail("config: expected an object");
  const auto& object = value.as_object();
  // Starts from a fresh record, not the settings in force, so members left out do not pick up
  // their current values.
  config::Config config;
  std::int64_t timeout = 0;
  TRY(readMember(object, "ChromeDataDir", config.chromeDataDir));
  TRY(readMember(object, "CDPUrl", config.cdpURL));
  TRY(readMember(object, "CDPToken", config.cdpToken));
  TRY(readMember(object, "MaxOutput", config.maxOutput));
  TRY(readMember(object, "Timeout", timeout));
  TRY(readMember(object, "MaxWorkers", config.maxWorkers));
  TRY(readMember(object, "SetupCompleted", config.setupCompleted));
  TRY(readMember(object, "DemoMode", config.demoMode));
  config.timeout = std::chrono::nanoseconds(timeout);
  if (const auto* policies = object.if_contains("Policies"); policies != nullptr && policies->is_array()) {
    for (const auto& item : policies->get_array()) {
      config::PolicyState state;
      if (!item.is_object()) return fail("config member Policies: not an object");
      TRY(readMember(item.as_object(), "Path", state.path));
      TRY(readMember(item.as_object(), "Enabled", state.enabled));
      config.policies.push_back(std::move(state));
    }
  }
  return config;
}

}  // namespace ovrin::app
