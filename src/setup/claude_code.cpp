/*
 * Edits one server entry in the user's Claude Code configuration. Install and Uninstall read the
 * whole document, change the entry in memory and write everything back, so the other settings go
 * along with it. The file's presence doubles as the sign that the application is installed.
 */
#include "setup/claude_code.h"

#include "platform/environment.h"
#include "setup/file_presence.h"
#include "setup/json_config.h"
#include "setup/mcp_servers_json.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

namespace {

// Claude Code creates the file itself; it holds the token, so never share it.
constexpr fs::perms kNewFileMode = fs::perms::owner_read | fs::perms::owner_write;

JSONObject serverEntry(std::string_view url, std::string_view token) {
  return JSONObject{
      {"type", std::string("http")},
      {"url", std::string(url)},
      {"headers", JSONObject{{"Authorization", "Bearer " + std::string(token)}}},
  };
}

}  // namespace

Result<fs::path> ClaudeCode::configPath() { return TRY(platform::homeDir()) / ".claude.json"; }

Result<std::optional<JSONObject>> ClaudeCode::readConfig() { return readJSONConfig(TRY(configPath())); }

Status ClaudeCode::writeConfig(JSONObject document) {
  return writeJSONConfig(TRY(configPath()), std::move(document), kNewFileMode);
}

Result<bool> ClaudeCode::IsAppInstalled() { return isPresent(TRY(configPath())); }

Result<bool> ClaudeCode::IsMCPInstalled() {
  auto document = TRY(readConfig());
  return document && hasServerEntry(*document);
}

Status ClaudeCode::Install(std::string_view url, std::string_view token) {
  auto document = TRY(readConfig());
  // An absent file is an error here, not an empty document to start from, so Install never creates
  // the configuration of an application that has not run.
  if (!document) return fail("~/.claude.json not found; run Claude Code once first");
  putServerEntry(*document, serverEntry(url, token));
  return writeConfig(std::move(*document));
}

Status ClaudeCode::Uninstall() {
  auto document = TRY(readConfig());
  // Nothing to remove counts as success, and the file is then not rewritten.
  if (!document || !removeServerEntry(*document)) return {};
  return writeConfig(std::move(*document));
}

}  // namespace ovrin::setup
