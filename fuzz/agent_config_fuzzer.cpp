// The agent clients' configuration files: any bytes read as JSON and as
// TOML give a document or an error, never a crash, and a document written
// back reads back (the JSON one unchanged).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <toml++/toml.h>

#include "setup/json_document_parse.h"
#include "setup/json_document_write.h"
#include "setup/toml_config.h"

namespace {

using namespace ovrin::setup;

void jsonRoundTrip(std::string_view text) {
  auto document = parseJSONDocument(text);
  if (!document) return;
  auto again = parseJSONDocument(writeJSONDocument(*document));
  if (!again || *again != *document) std::abort();
}

void tomlRoundTrip(std::string_view text) {
  toml::table document;
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error&) {
    return;
  }
  try {
    (void)toml::parse(writeTOMLDocument(std::move(document)));
  } catch (const toml::parse_error&) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  jsonRoundTrip(text);
  tomlRoundTrip(text);
  return 0;
}
