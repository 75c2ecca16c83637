#include "setup/write_atomic.h"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/files.h"
#include "setup/file_presence.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

namespace {

// Dotfiles kept in a repository are often links into it; replacing the link
// with a file would cut the user's copy loose.
Result<fs::path> resolveLink(const fs::path& path) {
  std::error_code ec;
  // A path that cannot be examined fails on writing, with the cause.
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path target = fs::canonical(path, ec);
  if (ec) return fail(fmt::format("following the link {}: {}", path.string(), ec.message()));
  return target;
}

Result<std::optional<fs::perms>> existingMode(const fs::path& path) {
  const fs::file_status status = TRY(examine(path));
  if (!fs::exists(status)) return std::nullopt;
  return status.permissions() & fs::perms::mask;
}

}  // namespace

Status writeAtomic(const fs::path& path, std::string_view bytes, fs::perms newFileMode) {
  const fs::path target = TRY(resolveLink(path));
  const fs::perms mode = TRY(existingMode(target)).value_or(newFileMode);
  return platform::writeFileAtomic(target, bytes, mode);
}

}  // namespace ovrin::setup
