#pragma once

#include <filesystem>

#include "setup/mcp_client.h"

namespace ovrin::setup {

// Codex, configured in ~/.codex/config.toml: an HTTP server entry with the
// bearer token in its headers.
class Codex : public MCPClient {
 public:
  Status Install(std::string_view url, std::string_view token) override;
  Result<bool> IsAppInstalled() override;
  Result<bool> IsMCPInstalled() override;
  std::string Name() const override { return "Codex"; }
  Status Uninstall() override;

 private:
  static Result<std::filesystem::path> codexDir();
  static Result<std::filesystem::path> configPath();
};

}  // namespace ovrin::setup
