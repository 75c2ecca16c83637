/*
 * Builds the registry of agent clients and runs operations on them by id. Each operation takes the
 * mutex before it touches the map, so two of them on one MCPClients never overlap. Listing asks
 * the clients in turn, while installing and uninstalling look one up and delegate to it.
 */
#include "setup/mcp_clients.h"

#include <fmt/format.h>

#include "setup/claude_code.h"
#include "setup/claude_desktop.h"
#include "setup/codex.h"

namespace ovrin::setup {

MCPClientRegistry defaultMCPClients() {
  MCPClientRegistry clients;
  clients.emplace(kMCPClientClaudeDesktop, std::make_unique<ClaudeDesktop>());
  clients.emplace(kMCPClientClaudeCode, std::make_unique<ClaudeCode>());
  clients.emplace(kMCPClientCodex, std::make_unique<Codex>());
  return clients;
}

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const MCPClientStatus& status) {
  out = {{"ID", status.id}, {"Name", status.name}, {"MCPInstalled", status.mcpInstalled}};
}

Result<std::vector<MCPClientStatus>> MCPClients::ListMCPClients() {
  std::lock_guard lock(mu_);
  std::vector<MCPClientStatus> installed;
  for (const auto& [id, client] : clients_) {
    // An absent client is skipped, but an error from a client ends the whole listing.
    if (!TRY(client->IsAppInstalled())) continue;
    installed.push_back({.id = id, .name = client->Name(), .mcpInstalled = TRY(client->IsMCPInstalled())});
  }
  return installed;
}

Status MCPClients::InstallMCPClient(std::string_view id, std::string_view url, std::string_view token) {
  std::lock_guard lock(mu_);
  return TRY(find(id))->Install(url, token);
}

Status MCPClients::UninstallMCPClient(std::string_view id) {
  std::lock_guard lock(mu_);
  return TRY(find(id))->Uninstall();
}

// Takes no lock itself: callers already hold mu_, which is not recursive. The registry keeps
// ownership of the client.
Result<MCPClient*> MCPClients::find(std::string_view id) const {
  auto found = clients_.find(id);
  if (found == clients_.end()) return fail(fmt::format("unknown MCP client: {}", id));
  return found->second.get();
}

}  // namespace ovrin::setup
