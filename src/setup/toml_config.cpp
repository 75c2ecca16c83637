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

// Makes every table under table a section, as in an array of tables; a
// table inside any other array can only be written inline and stays so.
void makeSections(toml::table& table) {
  for (auto&& [key, value] : table) {
    if (auto* child = value.as_table()) {
      child->is_inline(false);
      makeSections(*child);
    } else if (auto* list = value.as_array(); list != nullptr && list->is_array_of_tables()) {
      for (auto& element : *list) {
        element.as_table()->is_inline(false);
        makeSections(*element.as_table());
      }
    }
  }
}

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

std::string writeTOMLDocument(toml::table document) {
  makeSections(document);
  std::ostringstream out;
  out << toml::toml_formatter(document, kFormat) << '\n';
  return std::move(out).str();
}

Status writeTOMLConfig(const fs::path& path, toml::table document, fs::perms newFileMode) {
  return writeAtomic(path, writeTOMLDocument(std::move(document)), newFileMode);
}

}  // namespace ovrin::setup
