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
  data_dir_ = TRY(platform::data_dir());
  tool_endpoint_ = TRY(toolEndpoint());
  browser_->SetOwnSurface(std::make_shared<const browser::OwnSurface>(
      std::vector<std::uint16_t>{tool_endpoint_.port, options.front_end_port}, data_dir_));
  TRY(initDirs());
  TRY(initConfig());
  TRY(initPolicies());
  TRY(initAPI());
  auto logger = TRY(newActivityLogger());
  mcp_server_ = mcp::NewServer(browser_, settings_, {mcp::WithLogger(std::move(logger)), mcp::WithAuth(authorizerChain()), mcp::WithDataDir(data_dir_)});
  TRY(initMCP());
  browser_control_ = std::make_unique<BrowserControl>(browser_);
  browser_control_->startHeartbeat();
  return updates_.start({.data_dir = data_dir_, .emit = emit_});
}

void TabwrightService::registerMethods(shell::ServiceServer& shell) {
  account_->registerMethods(shell);
  updates_.registerMethods(shell, quit_);
  policies_->registerMethods(shell);
  browser_control_->registerMethods(shell);
  agent_clients_->registerMethods(shell);
  shell.add_method("GetConfig", [this](const Context&) { return configToJSON(*settings_->current()); });
  shell.add_method("GetDefaultConfig", [](const Context&) { return configToJSON(config::DefaultConfig()); });
  shell.add_method("GetVersion", [](const Context&) { return std::string(kVersion); });
  shell.add_method("MarkSetupCompleted",
                   [this](const Context&, bool completed) { return markSetupCompleted(completed); });
  shell.add_method("OpenDataDir", [this](const Context&) { return platform::open_folder(data_dir_.string()); });
  shell.add_method("SaveConfig", [this](const Context&, boost::json::value config) -> Status {
    return saveConfig(TRY(configFromJSON(config)));
  });
}

Status TabwrightService::initDirs() const {
  for (const auto& dir : {data_dir_, data_dir_ / "policy"}) {
    TRY(platform::create_dirs(dir, kDirMode));
    // Made by an earlier version, or by hand.
    if (TRY(platform::restrict_to_owner(dir))) logf("{}: was open to other users; now only yours", dir.string());
  }
  return {};
}

Status TabwrightService::initConfig() {
  TRY(settings_->InitConfig(configPath()));
  return settings_->Watch(configPath(), [](const Status& reloaded) {
    if (!reloaded) log_line(fmt::format("config reload error: {}", reloaded.error().message()));
  });
}

Status TabwrightService::initPolicies() {
  policies_ = std::make_unique<PolicySet>(PolicySet::Options{
      .dir = data_dir_ / "policy",
      .config_path = configPath(),
      .settings = settings_,
      .browser = browser_,
      .changed = [this] {
        if (emit_) emit_("policies:changed", nullptr);
      }});
  return policies_->init();
}

Status TabwrightService::initAPI() {
  account_ = TRY_WRAP(AccountSession::open(data_dir_ / "ovrin.json", api::baseURL(), emit_), "reading ovrin.json");
  return {};
}

Result<std::shared_ptr<logger::Logger>> TabwrightService::newActivityLogger() {
  auto spool = TRY_WRAP(api::LogSpool::open(data_dir_ / "activity-spool.sqlite"), "opening the activity spool");
  return std::make_shared<ActivityLogger>(ActivityLogger::Options{
      .client = &account_->client(), .spool = std::move(spool), .emit = emit_, .version = std::string(kVersion)});
}

// Each check in turn; the first refusal answers.
mcp::Authorizer TabwrightService::authorizerChain() const {
  return [account = account_.get()](const Context&, const mcp::Action&) { return account->requireToken(); };
}

Status TabwrightService::initMCP() {
  mcp_server_->AuthToken = TRY(readOrCreateAuth(data_dir_));
  agent_clients_ = std::make_unique<AgentClients>(
      setup::MCPServerInfo{.URL = tool_endpoint_.url(), .Token = mcp_server_->AuthToken});
  auto listener = TRY_WRAP(net::TcpListener::open("127.0.0.1", tool_endpoint_.port),
                           fmt::format("listening on {}", tool_endpoint_.address()));
  mcp_serving_ = std::jthread([server = mcp_server_, l = std::move(listener)]() mutable {
    if (auto served = server->ListenAndServe(std::move(l)); !served) {
      log_line(fmt::format("MCP server error: {}", served.error().message()));
    }
  });
  return {};
}

Status TabwrightService::ServiceShutdown() {
  updates_.stop();
  policies_.reset();
  if (browser_control_) browser_control_->stopHeartbeat();
  if (mcp_server_) {
    (void)mcp_server_->Shutdown(Context::background());
    mcp_serving_ = {};
    mcp_server_.reset();
  }
  if (browser_ && browser_->IsConnected()) (void)browser_->Close();
  if (settings_) settings_->StopWatching();
  account_.reset();
  return {};
}

Status TabwrightService::saveConfig(const config::Config& changes) {
  settings_->update([&](config::Config& current) {
    current.ChromeDataDir = changes.ChromeDataDir;
    current.MaxOutput = changes.MaxOutput;
    current.Timeout = changes.Timeout;
  });
  return settings_->Save(configPath());
}

Status TabwrightService::markSetupCompleted(bool completed) {
  settings_->update([&](config::Config& current) { current.SetupCompleted = completed; });
  return settings_->Save(configPath());
}

}  // namespace ovrin::app
