/*
 * Edits one server entry in Codex's TOML configuration by reading the document, changing its
 * servers table and writing it back whole. The folder, not the file, shows that Codex is
 * installed, so Install accepts a missing file and begins with an empty document. Uninstall writes
 * only when it has removed something.
 */
#include "setup/codex.h"

#include "platform/environment.h"
#include "setup/file_presence.h"
#include "setup/toml_config.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kServersTable = "mcp_servers";
constexpr std::int64_t kToolTimeoutSeconds = 120;
// The file gets the token; a new one is the user's alone.
constexpr fs::perms kNewFileMode = fs::perms::owner_read | fs::perms::owner_write;

toml::table serverEntry(std::string_view url, std::string_view token) {
  return toml::table{
      {"url", url},
      {"http_headers", toml::table{{"Authorization", "Bearer " + std::string(token)}}},
      {"tool_timeout_sec", kToolTimeoutSeconds},
  };
}

// Null both when the key is missing and when its value is not a table. Otherwise the pointer leads
// into document, so it must not be used once document has been moved.
toml::table* servers(toml::table& document) { return document[kServersTable].as_table(); }

}  // namespace

Result<fs::path> Codex::codexDir() { return TRY(platform::homeDir()) / ".codex"; }

Result<fs::path> Codex::configPath() { return TRY(codexDir()) / "config.toml"; }

Result<bool> Codex::IsAppInstalled() { return isDirectory(TRY(codexDir())); }

Result<bool> Codex::IsMCPInstalled() {
  auto document = TRY(readTOMLConfig(TRY(configPath())));
  if (!document) return false;
  const toml::table* list = servers(*document);
  return list != nullptr && list->contains(kServerName);
}

Status Codex::Install(std::string_view url, std::string_view token) {
  const fs::path file = TRY(configPath());
  toml::table document = TRY(readTOMLConfig(file)).value_or(toml::table{});
  toml::table* list = servers(document);
  // insert_or_assign returns an iterator and a flag; the iterator's value is the new table inside
  // document, which is what must be filled, not the temporary.
  if (list == nullptr) list = document.insert_or_assign(kServersTable, toml::table{}).first->second.as_table();
  // Replaces an entry of the same name, so installing again updates the url and token without
  // adding a second one.
  list->insert_or_assign(kServerName, serverEntry(url, token));
  return writeTOMLConfig(file, std::move(document), kNewFileMode);
}

Status Codex::Uninstall() {
  const fs::path file = TRY(configPath());
  auto document = TRY(readTOMLConfig(file));
  if (!document) return {};
  toml::table* list = servers(*document);
  // erase returns how many entries went; 0 means there is nothing to save.
  if (list == nullptr || list->erase(kServerName) == 0) return {};
  return writeTOMLConfig(file, std::move(*document), kNewFileMode);
}

}  // namespace ovrin::setup
