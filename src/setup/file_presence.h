#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace ovrin::setup {

// Absence is an answer here, not a failure; any other failure to examine a
// path is returned.

// What is at path, links followed; file_type::not_found when nothing is.
Result<std::filesystem::file_status> examine(const std::filesystem::path& path);

// Whether anything is at path.
Result<bool> isPresent(const std::filesystem::path& path);

// Whether path is a folder.
Result<bool> isDirectory(const std::filesystem::path& path);

// The file's content; none when it is absent.
Result<std::optional<std::string>> readIfPresent(const std::filesystem::path& path);

}  // namespace ovrin::setup
