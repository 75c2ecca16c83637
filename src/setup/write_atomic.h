#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace ovrin::setup {

// Replaces a file's content whole through a temporary file beside it and a
// rename, so the client never reads half a file. The file keeps its
// permission bits; a new one gets newFileMode. On any failure the file is
// unchanged and no temporary file is left behind. A symbolic link is
// followed: the file it names is replaced and the link stays.
Status writeAtomic(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms newFileMode);

}  // namespace ovrin::setup
