/*
 * Converts the settings record to the JSON object the front end works with and back. Both
 * directions use the same member names, so a field added to one must be added to the other or it
 * is lost on the round trip. Reading starts from a fresh record and stops at the first member that
 * fails to convert.
 */
#include "app/config_json.h"

#include <boost/json/value_to.hpp>
#include <fmt/format.h>

namespace ovrin::app {

namespace json = boost::json;

namespace {

// Leaves out untouched when the member is absent or null, so the caller's initial value stands; a
// failed conversion also leaves it alone and names the key in the error.
template <class T>
Status read_member(const json::object& object, std::string_view key, T& out) {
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
  for (const auto& policy : config.Policies) policies.push_back({{"Path", policy.Path}, {"Enabled", policy.Enabled}});
  return {{"ChromeDataDir", config.ChromeDataDir}, {"CDPUrl", config.CDPUrl},
          {"CDPToken", config.CDPToken},           {"MaxOutput", config.MaxOutput},
          {"Timeout", config.Timeout.count()},     {"MaxWorkers", config.MaxWorkers},
          {"SetupCompleted", config.SetupCompleted}, {"Policies", std::move(policies)},
          {"DemoMode", config.DemoMode}};
}

Result<config::Config> configFromJSON(const json::value& value) {
  if (value.is_null()) return fail("config must not be nil");
  if (!value.is_object()) return fail("config: expected an object");
  const auto& object = value.as_object();
  config::Config config;
  // Timeout is a duration, which goes over as a plain count, so it is read into an integer first:
  // 30000000000 becomes 30 seconds. A fraction such as 1.5 is refused, since the conversion must
  // be exact.
  std::int64_t timeout = 0;
  TRY(read_member(object, "ChromeDataDir", config.ChromeDataDir));
  TRY(read_member(object, "CDPUrl", config.CDPUrl));
  TRY(read_member(object, "CDPToken", config.CDPToken));
  TRY(read_member(object, "MaxOutput", config.MaxOutput));
  TRY(read_member(object, "Timeout", timeout));
  TRY(read_member(object, "MaxWorkers", config.MaxWorkers));
  TRY(read_member(object, "SetupCompleted", config.SetupCompleted));
  TRY(read_member(object, "DemoMode", config.DemoMode));
  config.Timeout = std::chrono::nanoseconds(timeout);
  if (const auto* policies = object.if_contains("Policies"); policies != nullptr && policies->is_array()) {
    for (const auto& item : policies->get_array()) {
      // Made anew for each item, so a member missing from one policy does not take its value from
      // the item before.
      config::PolicyState state;
      if (!item.is_object()) return fail("config member Policies: not an object");
      TRY(read_member(item.as_object(), "Path", state.Path));
      TRY(read_member(item.as_object(), "Enabled", state.Enabled));
      config.Policies.push_back(std::move(state));
    }
  }
  return config;
}

}  // namespace ovrin::app
