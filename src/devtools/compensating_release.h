#pragma once

#include <functional>
#include <string_view>

#include "devtools/page.h"

namespace ovrin::devtools {

// Sends a release of a key or button on the page; when that fails before
// reaching the browser, sends it once more under the browser's own context
// (5 s), so a cancelled action does not leave it held down. The status is "<first> (<what> failed: <second>)"
// when both fail, else the first error.
struct ReleaseOutcome {
  Status status;
  bool wentThrough;  // one of the two releases reached the browser
};
ReleaseOutcome releaseWithCompensation(const Page& page, std::string_view what,
                                 const std::function<Status(const Page&)>& sendRelease);

}  // namespace ovrin::devtools
