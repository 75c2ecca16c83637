#pragma once

#include <filesystem>
#include <optional>

#include <toml++/toml.h>

#include "base/error.h"

namespace ovrin::setup {

// A client's TOML configuration file; none when the file is absent. Invalid
// TOML is an error naming the file and the place.
Result<std::optional<toml::table>> readTOMLConfig(const std::filesystem::path& path);

// The document as TOML: keys in ascending order, values first, then each
// table as a section of its own.
std::string writeTomlDocument(const toml::table& document);

// Writes the whole document back (writeTomlDocument's form), atomically.
Status writeTOMLConfig(const std::filesystem::path& path, const toml::table& document,
                       std::filesystem::perms new_file_mode);

}  // namespace ovrin::setup
