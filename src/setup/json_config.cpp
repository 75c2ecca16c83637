#include "setup/json_config.h"

#include <fmt/format.h>

#include "setup/file_presence.h"
#include "setup/json_document_parse.h"
#include "setup/json_document_write.h"
#include "setup/write_atomic.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

Result<std::optional<JsonObject>> readJSONConfig(const fs::path& path) {
  auto text = TRY(readIfPresent(path));
  if (!text) return std::nullopt;
  JsonValue document = TRY_WRAP(parseJsonDocument(*text), fmt::format("reading {}", path.string()));
  JsonObject* object = document.object();
  if (object == nullptr) return fail(fmt::format("reading {}: the document is not a JSON object", path.string()));
  return std::move(*object);
}

Status writeJSONConfig(const fs::path& path, JsonObject document, fs::perms new_file_mode) {
  return writeAtomic(path, writeJsonDocument(JsonValue(std::move(document))), new_file_mode);
}

}  // namespace ovrin::setup
