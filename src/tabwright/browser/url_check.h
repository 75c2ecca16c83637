#pragma once

#include <string_view>

#include "base/error.h"

namespace ovrin::browser {

// Checks a URL for opening: about:blank, or http and https only.
Status checkURL(std::string_view url);

}  // namespace ovrin::browser
