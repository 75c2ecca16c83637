/*
 * Exposes the agent client setup to the front end as service methods. The front end names a client
 * only by id; the url and token written for it come from server_.
 */
#include "app/agent_clients.h"

#include "shell/service_server.h"

namespace ovrin::app {

void AgentClients::RegisterMethods(shell::ServiceServer& shell) {
  shell.AddMethod("GetMCPServerInfo", [this](const Context&) { return server_; });
  shell.AddMethod("InstallMCPClient", [this](const Context&, std::string id) {
    return clients_.InstallMCPClient(id, server_.url, server_.token);
  });
  shell.AddMethod("ListMCPClients", [this](const Context&) { return clients_.ListMCPClients(); });
  shell.AddMethod("UninstallMCPClient",
                   [this](const Context&, std::string id) { return clients_.UninstallMCPClient(id); });
}

}  // namespace ovrin::app
