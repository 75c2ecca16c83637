#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/json/value.hpp>

#include "app/account_session.h"
#include "app/agent_clients.h"
#include "app/browser_control.h"
#include "app/event_emitter.h"
#include "app/policy_set.h"
#include "app/tool_endpoint.h"
#include "app/updates.h"
#include "base/context.h"
#include "base/error.h"
#include "shell/service_server.h"
#include "tabwright/browser/browser.h"
#include "tabwright/config/config_store.h"
#include "tabwright/mcp/server.h"

namespace ovrin::app {

struct ServiceOptions {
  EventEmitter emit;
  std::function<void()> quit = {};  // asks the program to shut down
  std::uint16_t frontEndPort = 0;  // the front end's server, kept from agents like the tool server
};

// The desktop service: owns the data directory, the settings, the tool
// server and the connection to the user's browser, and answers the front
// end's calls.
class TabwrightService {
 public:
  TabwrightService() = default;
  // Stops what start-up started.
  ~TabwrightService();
  TabwrightService(const TabwrightService&) = delete;
  TabwrightService& operator=(const TabwrightService&) = delete;

  Status ServiceStartup(const Context& ctx, ServiceOptions options);
  Status ServiceShutdown();
  // Makes the front end's methods callable through the shell, each part's
  // next to that part.
  void RegisterMethods(shell::ServiceServer& shell);

  // After a clean shutdown that RestartForUpdate asked for: runs the new
  // version in this process's place; returns only on failure.
  bool RestartRequested() const { return updates_.RestartRequested(); }
  Status RestartIntoUpdate() const { return updates_.RestartIntoUpdate(); }

  const std::filesystem::path& DataDir() const { return dataDir_; }

 private:
  Status initDirs() const;
  Status initConfig();
  Status initPolicies();
  Status initAPI();
  Result<std::shared_ptr<logger::Logger>> newActivityLogger();
  mcp::Authorizer authorizerChain() const;
  Status initMCP();
  std::filesystem::path configPath() const { return dataDir_ / "config.yml"; }
  // The front end's settings methods.
  Status saveConfig(const config::Config& changes);
  Status markSetupCompleted(bool completed);

  EventEmitter emit_;
  std::function<void()> quit_;
  std::shared_ptr<config::ConfigStore> settings_;
  std::shared_ptr<browser::Browser> browser_;
  std::filesystem::path dataDir_;
  ToolEndpoint toolEndpoint_;
  std::unique_ptr<PolicySet> policies_;
  std::unique_ptr<AccountSession> account_;
  std::shared_ptr<mcp::Server> mcpServer_;
  std::unique_ptr<AgentClients> agentClients_;
  std::jthread mcpServing_;
  std::unique_ptr<BrowserControl> browserControl_;
  Updates updates_;
};

}  // namespace ovrin::app
