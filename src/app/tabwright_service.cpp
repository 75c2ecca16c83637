/*
 * Builds the program's parts, ties them together and takes them down again. ServiceStartup creates
 * settings and browser first, then the policies, the account, the tool server and the heartbeat,
 * each step using members set by those before it. RegisterMethods dereferences these parts, so it
 * may run only after a successful startup. ServiceShutdown stops whatever calls into the shared
 * parts before releasing them.
 */
#include "app/tabwright_service.h"

#include <fmt/format.h>

#include "api/base_url.h"
#include "app/activity_logger.h"
#include "app/auth_file.h"
#include "app/config_json.h"
#include "app/version.h"
#include "base/log.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/paths.h"

namespace ovrin::app {

namespace fs = std::filesystem;

namespace {

// The account, the activity spool, the policies and the settings with their
// tokens live here: the user's alone.
constexpr fs::perms kDirMode = fs::perms::owner_all;

}  // namespace

// Runs after an explicit shutdown too, and after a startup that failed halfway, so the steps of
// ServiceShutdown must bear null members and a second call.
TabwrightService::~TabwrightService() { (void)ServiceShutdown(); }

Status TabwrightService::ServiceStartup(const Context&, ServiceOptions options) {
  emit_ = std::move(options.emit);
  quit_ = std::move(options.quit);
  settings_ = std::make_shared<config::ConfigStore>();
  browser_ = std::make_shared<browser::Browser>(settings_);
  // Told on the connection's reading thread; the emitter only queues.
  browser_->WithOnLost([this] {
    if (emit_) emit_("browser:disconnected", nullptr);
  });
  dataDir_ = TRY(platform::dataDir());
  toolEndpoint_ = TRY(toolEndpoint());
  // Set before the tool server starts listening, and only after the data directory and the
  // endpoint are known.
  browser_->SetOwnSurface(std::make_shared<const browser::OwnSurface>(
      std::vector<std::uint16_t>{toolEndpoint_.port, options.frontEndPort}, dataDir_));
  TRY(initDirs());
  // Must precede initPolicies, which reads the remembered switches from the settings and saves to
  // the same file.
  TRY(initConfig());
  TRY(initPolicies());
  // The activity logger and the authorizer below both take pointers into the account, so it has to
  // be open first.
  TRY(initAPI());
  auto logger = TRY(newActivityLogger());
  mcpServer_ = mcp::newServer(browser_, settings_, {mcp::WithLogger(std::move(logger)), mcp::WithAuth(authorizerChain()), mcp::WithDataDir(dataDir_)});
  TRY(initMCP());
  browserControl_ = std::make_unique<BrowserControl>(browser_);
  browserControl_->StartHeartbeat();
  return updates_.Start({.dataDir = dataDir_, .emit = emit_});
}

void TabwrightService::RegisterMethods(shell::ServiceServer& shell) {
  account_->RegisterMethods(shell);
  updates_.RegisterMethods(shell, quit_);
  policies_->RegisterMethods(shell);
  browserControl_->RegisterMethods(shell);
  agentClients_->RegisterMethods(shell);
  shell.AddMethod("GetConfig", [this](const Context&) { return configToJSON(*settings_->Current()); });
  shell.AddMethod("GetDefaultConfig", [](const Context&) { return configToJSON(config::defaultConfig()); });
  shell.AddMethod("GetVersion", [](const Context&) { return std::string(kVersion); });
  shell.AddMethod("MarkSetupCompleted",
                   [this](const Context&, bool completed) { return markSetupCompleted(completed); });
  shell.AddMethod("OpenDataDir", [this](const Context&) { return platform::openFolder(dataDir_.string()); });
  shell.AddMethod("SaveConfig", [this](const Context&, boost::json::value config) -> Status {
    return saveConfig(TRY(configFromJSON(config)));
  });
}

Status TabwrightService::initDirs() const {
  // The data directory comes first, ahead of the folder inside it.
  for (const auto& dir : {dataDir_, dataDir_ / "policy"}) {
    TRY(platform::createDirs(dir, kDirMode));
    // Made by an earlier version, or by hand.
    if (TRY(platform::restrictToOwner(dir))) logf("{}: was open to other users; now only yours", dir.string());
  }
  return {};
}

Status TabwrightService::initConfig() {
  TRY(settings_->InitConfig(configPath()));
  // After startup a bad settings file is only logged, while an error from InitConfig ends the
  // startup.
  return settings_->Watch(configPath(), [](const Status& reloaded) {
    if (!reloaded) logLine(fmt::format("config reload error: {}", reloaded.error().Message()));
  });
}

Status TabwrightService::initPolicies() {
  policies_ = std::make_unique<PolicySet>(PolicySet::Options{
      .dir = dataDir_ / "policy",
      .configPath = configPath(),
      .settings = settings_,
      .browser = browser_,
      .changed = [this] {
        // Sent after a folder change only; neither Init nor a flipped switch calls this.
        if (emit_) emit_("policies:changed", nullptr);
      }});
  return policies_->Init();
}

Status TabwrightService::initAPI() {
  account_ = TRY_WRAP(AccountSession::Open(dataDir_ / "ovrin.json", api::baseURL(), emit_), "reading ovrin.json");
  return {};
}

Result<std::shared_ptr<logger::Logger>> TabwrightService::newActivityLogger() {
  auto spool = TRY_WRAP(api::LogSpool::Open(dataDir_ / "activity-spool.sqlite"), "opening the activity spool");
  return std::make_shared<ActivityLogger>(ActivityLogger::Options{
      .client = &account_->Client(), .spool = std::move(spool), .emit = emit_, .version = std::string(kVersion)});
}

// Each check in turn; the first refusal answers.
mcp::Authorizer TabwrightService::authorizerChain() const {
  // The bare pointer holds because ServiceShutdown drops the server before the account.
  return [account = account_.get()](const Context&, const mcp::Action&) { return account->RequireToken(); };
}

Status TabwrightService::initMCP() {
  // The server and the client setup share this one token, so it is settled before either is used.
  mcpServer_->authToken = TRY(readOrCreateAuth(dataDir_));
  agentClients_ = std::make_unique<AgentClients>(
      setup::MCPServerInfo{.url = toolEndpoint_.URL(), .token = mcpServer_->authToken});
  // Opened here rather than on the serving thread, so a port already in use fails the startup
  // instead of leaving just a log line.
  auto listener = TRY_WRAP(net::TCPListener::Open("127.0.0.1", toolEndpoint_.port),
                           fmt::format("listening on {}", toolEndpoint_.Address()));
  // The thread keeps its own share of the server, and the lambda is mutable so that it can move
  // the listener out.
  mcpServing_ = std::jthread([server = mcpServer_, l = std::move(listener)]() mutable {
    if (auto served = server->ListenAndServe(std::move(l)); !served) {
      logLine(fmt::format("MCP server error: {}", served.error().Message()));
    }
  });
  return {};
}

Status TabwrightService::ServiceShutdown() {
  updates_.Stop();
  // Ends the folder watch, whose callback uses the settings and the browser.
  policies_.reset();
  if (browserControl_) browserControl_->StopHeartbeat();
  if (mcpServer_) {
    (void)mcpServer_->Shutdown(Context::Background());
    // Assigning an empty thread joins the old one. The serving lambda takes no stop token, so
    // Shutdown has to come first to make ListenAndServe return.
    mcpServing_ = {};
    mcpServer_.reset();
  }
  if (browser_ && browser_->IsConnected()) (void)browser_->Close();
  if (settings_) settings_->StopWatching();
  account_.reset();
  return {};
}

Status TabwrightService::saveConfig(const config::Config& changes) {
  // Copies these three fields and ignores the rest of the record, so a request that lists policies
  // changes no switch. A caller that leaves out one of the three saves a fresh record's value for
  // it.
  settings_->Update([&](config::Config& current) {
    current.chromeDataDir = changes.chromeDataDir;
    current.maxOutput = changes.maxOutput;
    current.timeout = changes.timeout;
  });
  return settings_->Save(configPath());
}

Status TabwrightService::markSetupCompleted(bool completed) {
  // The change is made in memory first, so it holds for this run even when saving fails.
  settings_->Update([&](config::Config& current) { current.setupCompleted = completed; });
  return settings_->Save(configPath());
}

}  // namespace ovrin::app
