#include "app/agent_clients.h"

#include "shell/service_server.h"

namespace ovrin::app {

void AgentClients::registerMethods(shell::ServiceServer& shell) {
  shell.add_method("GetMCPServerInfo", [this](const Context&) { return server_; });
  shell.add_method("InstallMCPClient", [this](const Context&, std::string id) {
    return clients_.InstallMCPClient(id, server_.URL, server_.Token);
  });
  shell.add_method("ListMCPClients", [this](const Context&) { return clients_.ListMCPClients(); });
  shell.add_method("UninstallMCPClient",
                   [this](const Context&, std::string id) { return clients_.UninstallMCPClient(id); });
}

}  // namespace ovrin::app
