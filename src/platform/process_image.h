#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace ovrin::platform {

// The arguments this process was started with, its program name first.
Result<std::vector<std::string>> current_arguments();

// The file this process runs from, still readable after the file at its
// path was replaced or removed.
std::filesystem::path running_image();

// Runs program in this process's place with args (program name first) and
// the same environment. Descriptors beyond the standard three close if that
// succeeds and stay open if it fails. Returns only on failure.
Status exec_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace ovrin::platform
