#include "setup/toml_config.h"

#include <sstream>

#include <fmt/format.h>

#include "setup/file_presence.h"
#include "setup/write_atomic.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

namespace {

// Sections flush left and strings in double quotes, as people write them.
constexpr toml::format_flags kFormat =
    toml::toml_formatter::default_flags & ~toml::format_flags::indentation & ~toml::format_flags::allow_literal_strings;

}  // namespace

Result<std::optional<toml::table>> readTOMLConfig(const fs::path& path) {
  auto text = TRY(readIfPresent(path));
  if (!text) return std::nullopt;
  try {
    return toml::parse(*text, path.string());
  } catch (const toml::parse_error& err) {
    const auto& where = err.source().begin;
    return fail(fmt::format("reading {}: {} (line {}, column {})", path.string(), err.description(), where.line,
                            where.column));
  }
}

std::string writeTomlDocument(const toml::table& document) {
  std::ostringstream out;
  out << toml::toml_formatter(document, kFormat) << '\n';
  return std::move(out).str();
}

Status writeTOMLConfig(const fs::path& path, const toml::table& document, fs::perms new_file_mode) {
  return writeAtomic(path, writeTomlDocument(document), new_file_mode);
}

}  // namespace ovrin::setup
