#pragma once

#include <filesystem>
#include <optional>

#include "base/error.h"
#include "setup/json_value.h"

namespace ovrin::setup {

// A client's JSON configuration file; none when the file is absent. Invalid
// JSON, or a document that is not an object, is an error naming the file.
Result<std::optional<JSONObject>> readJSONConfig(const std::filesystem::path& path);

// Writes the whole document back (writeJSONDocument's form), atomically.
Status writeJSONConfig(const std::filesystem::path& path, JSONObject document,
                       std::filesystem::perms newFileMode);

}  // namespace ovrin::setup
