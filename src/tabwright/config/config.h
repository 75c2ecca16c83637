#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace ovrin::config {

// Whether one policy file is switched on.
struct PolicyState {
  std::string Path;  // the policy file's absolute path
  bool Enabled = false;

  bool operator==(const PolicyState&) const = default;
};

// The process-wide settings record. Readers take the current one at the
// moment they need a value, so edits apply from the next use on.
struct Config {
  std::string ChromeDataDir;
  std::string CDPUrl;
  std::string CDPToken;
  std::int64_t MaxOutput = 0;  // bytes of one page output; 0 means no limit
  std::chrono::nanoseconds Timeout{0};
  std::int64_t MaxWorkers = 0;
  bool SetupCompleted = false;
  std::vector<PolicyState> Policies;
  bool DemoMode = false;

  bool operator==(const Config&) const = default;

  Status Validate() const;
};

inline constexpr std::chrono::nanoseconds kDefaultTimeout = std::chrono::seconds(10);
inline constexpr std::int64_t kDefaultMaxWorkers = 5;

// The browser's default user-data directory, or the reason there is none.
Result<std::string> DefaultChromeUserDataDir();

// The built-in defaults: the default user-data directory (empty when there is
// none), a 10 s timeout, 5 workers, everything else empty.
Config DefaultConfig();

}  // namespace ovrin::config
