#pragma once

#include <filesystem>
#include <optional>

#include "setup/json_value.h"
#include "setup/mcp_client.h"

namespace ovrin::setup {

// Claude Code, configured in ~/.claude.json: an HTTP server entry with the
// bearer token in its headers.
class ClaudeCode : public MCPClient {
 public:
  Status Install(std::string_view url, std::string_view token) override;
  Result<bool> IsAppInstalled() override;
  Result<bool> IsMCPInstalled() override;
  std::string Name() const override { return "Claude Code"; }
  Status Uninstall() override;

 private:
  static Result<std::filesystem::path> configPath();
  static Result<std::optional<JSONObject>> readConfig();
  static Status writeConfig(JSONObject document);
};

}  // namespace ovrin::setup
