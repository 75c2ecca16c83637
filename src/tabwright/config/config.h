#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace ovrin::config {

// Whether one policy file is switched on.
struct PolicyState {
  std::string path;  // the policy file's absolute path
  bool enabled = false;

  bool operator==(const PolicyState&) const = default;
};

// The process-wide settings record. Readers take the current one at the
// moment they need a value, so edits apply from the next use on.
struct Config {
  std::string chromeDataDir;
  std::string cdpURL;
  std::string cdpToken;
  std::int64_t maxOutput = 0;  // bytes of one page output; 0 means no limit
  std::chrono::nanoseconds timeout{0};
  std::int64_t maxWorkers = 0;
  bool setupCompleted = false;
  std::vector<PolicyState> policies;
  bool demoMode = false;

  bool operator==(const Config&) const = default;

  Status Validate() const;
};

inline constexpr std::chrono::nanoseconds kDefaultTimeout = std::chrono::seconds(10);
inline constexpr std::int64_t kDefaultMaxWorkers = 5;

// The browser's default user-data directory, or the reason there is none.
Result<std::string> defaultChromeUserDataDir();

// The built-in defaults: the default user-data directory (empty when there is
// none), a 10 s timeout, 5 workers, everything else empty.
Config defaultConfig();

}  // namespace ovrin::config
