#pragma once

#include "setup/mcp_clients.h"
#include "setup/mcp_server_info.h"

namespace ovrin::shell {
class ServiceServer;
}

namespace ovrin::app {

// The agent clients the front end points at the tool server: listing them,
// and installing or removing the tool server's entry with its token.
class AgentClients {
 public:
  explicit AgentClients(setup::MCPServerInfo server) : server_(std::move(server)) {}

  // The front end's ListMCPClients, InstallMCPClient, UninstallMCPClient and
  // GetMCPServerInfo. Each edits a file of the user's, which is not stopped
  // halfway, so none takes the request's context.
  void RegisterMethods(shell::ServiceServer& shell);

 private:
  const setup::MCPServerInfo server_;
  setup::MCPClients clients_;
};

}  // namespace ovrin::app
