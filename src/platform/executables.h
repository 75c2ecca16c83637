#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace ovrin::platform {

enum class OperatingSystem { Linux, Macos, Windows };

// The system this program was built for.
OperatingSystem currentOS();

// A bare name searched along PATH; a path must name an existing executable
// file. None when neither holds.
std::optional<std::filesystem::path> findExecutable(std::string_view name);

// The full path of this program's own executable as the program started,
// links resolved: the same after an update replaced the file.
Result<std::filesystem::path> currentExecutable();

}  // namespace ovrin::platform
