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
// table as a section of its own, at any depth, even one written inline
// before (a table inside an array of other values stays inline). Both take
// the document by value: move it in, since a copy of a toml++ table loses
// how its numbers were written (0xFF comes back as 255).
std::string writeTOMLDocument(toml::table document);

// Writes the whole document back (writeTOMLDocument's form), atomically.
Status writeTOMLConfig(const std::filesystem::path& path, toml::table document, std::filesystem::perms newFileMode);

}  // namespace ovrin::setup
