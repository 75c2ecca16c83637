#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::platform {

// Creates a folder and any missing parents, each new one with exactly mode
// (whatever the umask says).
Status createDirs(const std::filesystem::path& dir, std::filesystem::perms mode);

// Takes every right of group and others away from path (not following a
// link); whether it had any.
Result<bool> restrictToOwner(const std::filesystem::path& path);

// Replaces a file's content whole: readers see the old file or the new one,
// never a part, and a crash midway leaves the old one. The file gets exactly
// mode.
Status writeFileAtomic(const std::filesystem::path& file, std::string_view content, std::filesystem::perms mode);

// The whole content of a file.
Result<std::string> readFile(const std::filesystem::path& file);

// Whether this process may create files in folder, found by creating one:
// permission bits alone do not tell (a read-only mount, a root that dropped
// its override).
bool mayWriteIn(const std::filesystem::path& folder);

}  // namespace ovrin::platform
