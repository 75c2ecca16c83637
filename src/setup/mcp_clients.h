#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value_from.hpp>

#include "setup/mcp_client.h"

namespace ovrin::setup {

using MCPClientID = std::string;
inline constexpr std::string_view kMCPClientClaudeDesktop = "claude-desktop";
inline constexpr std::string_view kMCPClientClaudeCode = "claude-code";
inline constexpr std::string_view kMCPClientCodex = "codex";

using MCPClientRegistry = std::map<MCPClientID, std::unique_ptr<MCPClient>, std::less<>>;

// Claude Desktop, Claude Code and Codex under their ids.
MCPClientRegistry defaultMCPClients();

// One installed client as the front end lists it.
struct MCPClientStatus {
  MCPClientID id;
  std::string name;
  bool mcpInstalled = false;

  bool operator==(const MCPClientStatus&) const = default;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const MCPClientStatus& status);

// The agent clients the user can point at the tool server, by id. Safe to
// call from several threads: one operation runs at a time, since each reads,
// edits and rewrites a file of the user's.
class MCPClients {
 public:
  explicit MCPClients(MCPClientRegistry clients = defaultMCPClients()) : clients_(std::move(clients)) {}

  // The clients present on this computer, with whether each has our entry.
  Result<std::vector<MCPClientStatus>> ListMCPClients();
  Status InstallMCPClient(std::string_view id, std::string_view url, std::string_view token);
  Status UninstallMCPClient(std::string_view id);

 private:
  Result<MCPClient*> find(std::string_view id) const;

  std::mutex mu_;
  MCPClientRegistry clients_;
};

}  // namespace ovrin::setup
