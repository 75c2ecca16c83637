#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "setup/claude_desktop_dirs.h"
#include "setup/mcp_client.h"

namespace ovrin::setup {

// Claude Desktop, configured in claude_desktop_config.json in each of its
// data folders that exists: it starts this program as the stdio bridge,
// which reads the token itself.
class ClaudeDesktop : public MCPClient {
 public:
  // The folders that may hold its data, in the order they are examined.
  using DataDirs = std::function<Result<std::vector<std::filesystem::path>>()>;

  explicit ClaudeDesktop(DataDirs candidates = claudeDesktopDirs) : candidates_(std::move(candidates)) {}

  // url and token are not needed: the bridge finds both.
  Status Install(std::string_view url, std::string_view token) override;
  Result<bool> IsAppInstalled() override;
  Result<bool> IsMCPInstalled() override;
  std::string Name() const override { return "Claude Desktop"; }
  Status Uninstall() override;

 private:
  Result<std::vector<std::filesystem::path>> existingDataDirs() const;

  DataDirs candidates_;
};

}  // namespace ovrin::setup
