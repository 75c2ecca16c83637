/*
 * Checks a settings record and builds the default one. Validate stops at the first broken rule:
 * the numbers may be zero but not negative, and no two policies may share a path. A failed
 * directory lookup becomes empty text in the defaults, so building them does not fail.
 */
#include "tabwright/config/config.h"

#include <fmt/format.h>

#include "base/duration.h"
#include "platform/paths.h"

namespace ovrin::config {

Status Config::Validate() const {
  if (timeout < std::chrono::nanoseconds::zero()) {
    return fail(fmt::format("timeout must be positive, got {}", formatDuration(timeout)));
  }
  if (maxOutput < 0) return fail(fmt::format("max_output must be positive, got {}", maxOutput));
  if (maxWorkers < 0) return fail(fmt::format("max_workers must be positive, got {}", maxWorkers));
  // Each entry is compared with those before it, so the later one is reported: paths a, b, a give
  // policies[2].
  for (size_t later = 1; later < policies.size(); ++later) {
    for (size_t earlier = 0; earlier < later; ++earlier) {
      if (policies[earlier].path == policies[later].path) {
        return fail(fmt::format("policies[{}]: duplicate path: {}", later, policies[later].path));
      }
    }
  }
  return {};
}

Result<std::string> defaultChromeUserDataDir() {
  auto dir = TRY(platform::defaultChromeUserDataDir());
  return dir.string();
}

Config defaultConfig() {
  Config config;
  config.chromeDataDir = defaultChromeUserDataDir().value_or("");
  config.timeout = kDefaultTimeout;
  config.maxWorkers = kDefaultMaxWorkers;
  return config;
}

}  // namespace ovrin::config
