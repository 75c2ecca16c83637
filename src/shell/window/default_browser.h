#pragma once

#include <string>

#include "base/error.h"

namespace ovrin::shell {

// Opens an http(s) address in the user's default browser (xdg-open), which
// is theirs from then on.
Status open_in_default_browser(const std::string& url);

}  // namespace ovrin::shell
