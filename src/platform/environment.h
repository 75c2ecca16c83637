#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::platform {

// The value of an environment variable; none when unset or empty.
std::optional<std::string> env(std::string_view name);

// The user's home directory: $HOME, else the password database.
Result<std::filesystem::path> homeDir();

}  // namespace ovrin::platform
