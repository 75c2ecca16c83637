/*
 * Answers questions about paths through one status call, so that absence is told apart from a
 * failed look in a single place.
 */
#include "setup/file_presence.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/files.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

Result<fs::file_status> examine(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // status may set ec for a missing path too, so the type decides: not_found passes as an answer,
  // while something like a denied parent folder is an error.
  if (ec && status.type() != fs::file_type::not_found) {
    return fail(fmt::format("examining {}: {}", path.string(), ec.message()));
  }
  return status;
}

Result<bool> isPresent(const fs::path& path) { return fs::exists(TRY(examine(path))); }

Result<bool> isDirectory(const fs::path& path) { return fs::is_directory(TRY(examine(path))); }

Result<std::optional<std::string>> readIfPresent(const fs::path& path) {
  if (!TRY(isPresent(path))) return std::nullopt;
  return TRY(platform::readFile(path));
}

}  // namespace ovrin::setup
