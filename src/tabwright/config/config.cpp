/*
 * Checks a settings record and builds the default one. Validate() stops at the first problem, and
 * zero passes each numeric check.
 */
#include "tabwright/config/config.h"

#include <fmt/format.h>

#include "base/duration.h"
#include "platform/paths.h"

namespace ovrin::config {

Status Config::Validate() const {
  if (Timeout < std::chrono::nanoseconds::zero()) {
    return fail(fmt::format("timeout must be positive, got {}", format_duration(Timeout)));
  }
  if (MaxOutput < 0) return fail(fmt::format("max_output must be positive, got {}", MaxOutput));
  if (MaxWorkers < 0) return fail(fmt::format("max_workers must be positive, got {}", MaxWorkers));
  // Compares each entry with those before it and reports the later index: paths a, b, a fail at
  // policies[2]. Two blank entries share the empty path and so clash as well.
  for (size_t later = 1; later < Policies.size(); ++later) {
    for (size_t earlier = 0; earlier < later; ++earlier) {
      if (Policies[earlier].Path == Policies[later].Path) {
        return fail(fmt::format("policies[{}]: duplicate path: {}", later, Policies[later].Path));
      }
    }
  }
  return {};
}

Result<std::string> DefaultChromeUserDataDir() {
  auto dir = TRY(platform::default_chrome_user_data_dir());
  return dir.string();
}

Config DefaultConfig() {
  Config config;
  // Finding no directory is not an error here; the field is just left empty.
  config.ChromeDataDir = DefaultChromeUserDataDir().value_or("");
  config.Timeout = kDefaultTimeout;
  config.MaxWorkers = kDefaultMaxWorkers;
  return config;
}

}  // namespace ovrin::config
