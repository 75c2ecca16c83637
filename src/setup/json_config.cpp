/*
 * Joins file access to the JSON parser and writer, adding the path to parse errors and insisting
 * on an object at the root.
 */
#include "setup/json_config.h"

#include <fmt/format.h>

#include "setup/file_presence.h"
#include "setup/json_document_parse.h"
#include "setup/json_document_write.h"
#include "setup/write_atomic.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

Result<std::optional<JSONObject>> readJSONConfig(const fs::path& path) {
  auto text = TRY(readIfPresent(path));
  // Only a missing file gives none; an empty one still goes to the parser.
  if (!text) return std::nullopt;
  JsonValue document = TRY_WRAP(parseJSONDocument(*text), fmt::format("reading {}", path.string()));
  JSONObject* object = document.Object();
  if (object == nullptr) return fail(fmt::format("reading {}: the document is not a JSON object", path.string()));
  // object points into the local document, so its content is moved out before that is destroyed.
  return std::move(*object);
}

Status writeJSONConfig(const fs::path& path, JSONObject document, fs::perms newFileMode) {
  return writeAtomic(path, writeJSONDocument(JsonValue(std::move(document))), newFileMode);
}

}  // namespace ovrin::setup
