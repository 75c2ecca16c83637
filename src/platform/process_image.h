#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace ovrin::platform {

// The arguments this process was started with, its program name first.
Result<std::vector<std::string>> currentArguments();

// The file this process runs from, still readable after the file at its
// path was replaced or removed.
std::filesystem::path runningImage();

// Runs program in this process's place with args (program name first) and
// the same environment. Descriptors beyond the standard three close if that
// succeeds and stay open if it fails. Returns only on failure.
Status execProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace ovrin::platform
