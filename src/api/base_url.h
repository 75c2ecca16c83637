#pragma once

#include <string>
#include <string_view>

namespace ovrin::api {

// The account service this build talks to unless told otherwise (the CMake
// cache variable OVRIN_ACCOUNT_API).
extern const std::string_view kBuiltInBaseURL;

// $OVRIN_API when set and not empty, else kBuiltInBaseURL.
std::string baseURL();

}  // namespace ovrin::api
