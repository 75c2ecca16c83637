/*
 * Registers this executable as a command that Claude Desktop starts, in each existing data folder.
 * The candidate folders come from an injected function and are narrowed to real directories on
 * every call, so nothing is cached between calls. Folders are handled one after another, and the
 * first error ends the loop, leaving those already written as they are.
 */
#include "setup/claude_desktop.h"

#include "platform/executables.h"
#include "setup/file_presence.h"
#include "setup/json_config.h"
#include "setup/mcp_servers_json.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kConfigFile = "claude_desktop_config.json";
// Others may read a new file: the entry put in it holds only a path and an argument, no token.
constexpr fs::perms kNewFileMode =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

JSONObject serverEntry(const fs::path& executable) {
  return JSONObject{
      {"command", executable.string()},
      {"args", JSONArray{std::string("--mcp")}},
  };
}

}  // namespace

Result<std::vector<fs::path>> ClaudeDesktop::existingDataDirs() const {
  std::vector<fs::path> existing;
  for (auto& dir : TRY(candidates_())) {
    if (TRY(isDirectory(dir))) existing.push_back(std::move(dir));
  }
  return existing;
}

Result<bool> ClaudeDesktop::IsAppInstalled() { return !TRY(existingDataDirs()).empty(); }

Result<bool> ClaudeDesktop::IsMCPInstalled() {
  for (const auto& dir : TRY(existingDataDirs())) {
    auto document = TRY(readJSONConfig(dir / kConfigFile));
    // One folder with the entry is enough, so true does not mean that every folder has it.
    if (document && hasServerEntry(*document)) return true;
  }
  return false;
}

Status ClaudeDesktop::Install(std::string_view, std::string_view) {
  const auto dirs = TRY(existingDataDirs());
  if (dirs.empty()) return fail("Claude Desktop data directory not found; run Claude Desktop once first");
  // Resolved before the loop, so a failure here leaves all the files untouched.
  const JSONObject entry = serverEntry(TRY(platform::currentExecutable()));
  for (const auto& dir : dirs) {
    const fs::path file = dir / kConfigFile;
    // A folder without a configuration file starts from an empty object, and the write then
    // creates the file.
    JSONObject document = TRY(readJSONConfig(file)).value_or(JSONObject{});
    putServerEntry(document, entry);
    TRY(writeJSONConfig(file, std::move(document), kNewFileMode));
  }
  return {};
}

Status ClaudeDesktop::Uninstall() {
  for (const auto& dir : TRY(existingDataDirs())) {
    const fs::path file = dir / kConfigFile;
    auto document = TRY(readJSONConfig(file));
    // Skips to the next folder without writing, since a later one may still hold the entry.
    if (!document || !removeServerEntry(*document)) continue;
    TRY(writeJSONConfig(file, std::move(*document), kNewFileMode));
  }
  return {};
}

}  // namespace ovrin::setup
