#pragma once

#include <string_view>

namespace ovrin::app {

// The program's version. Each executable links its own definition (see
// ovrin_version_library in src/app/CMakeLists.txt).
extern const std::string_view kVersion;

}  // namespace ovrin::app
