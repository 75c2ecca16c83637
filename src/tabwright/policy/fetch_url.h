#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::policy {

// Blocklists of a hundred thousand hosts are a few megabytes; anything
// bigger or slower is refused rather than let a file or a remote server
// stall or bloat the program.
inline constexpr std::chrono::seconds kFetchTimeLimit{30};
inline constexpr std::size_t kPolicySizeLimit = 32 * 1024 * 1024;

// The body of one GET of an http(s) URL answered with status 200, following
// redirects within http and https. Ends early when ctx ends (its error is
// returned), after kFetchTimeLimit, or once the body passes kPolicySizeLimit.
// Any other status fails with the status line's text, as "404 Not Found".
Result<std::string> fetchURL(const Context& ctx, const std::string& url);

}  // namespace ovrin::policy
