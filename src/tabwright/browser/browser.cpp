#include "tabwright/browser/browser.h"

#include "devtools/json_fields.h"
#include "devtools/websocket_transport.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/browser/endpoint.h"

namespace ovrin::browser {

Browser::Browser(std::shared_ptr<const config::ConfigStore> settings) : settings_(std::move(settings)) {}

Browser::~Browser() { (void)Close(); }

Browser& Browser::WithURL(std::string endpoint) {
  ws_url_ = std::move(endpoint);
  return *this;
}

Browser& Browser::WithHeaders(HandshakeHeaders headers) {
  headers_ = std::move(headers);
  return *this;
}

Browser& Browser::WithChromeDataDir(std::string dir) {
  chrome_data_dir_ = std::move(dir);
  return *this;
}

Browser& Browser::WithMaxTabs(int limit) {
  max_tabs_ = limit;
  return *this;
}

Browser& Browser::WithOnLost(std::function<void()> lost) {
  on_lost_ = std::move(lost);
  return *this;
}

bool Browser::IsConnected() const {
  auto client = client_.load();
  return client && client->alive();
}

// The setting is read at each connect rather than copied in once, so a
// changed browser data directory counts from the next connect on.
Result<std::string> Browser::resolveWSUrl() const {
  if (!ws_url_.empty()) return ws_url_;
  std::string dir = chrome_data_dir_.empty() ? settings_->current()->ChromeDataDir : chrome_data_dir_;
  if (dir.empty()) return fail("chrome data directory not found, your OS may be unsupported");
  return discoverWSURLFromDir(dir);
}

Status Browser::Connect(const Context& ctx) {
  if (IsConnected()) return {};
  (void)Close();
  auto url = TRY(normalizeURL(TRY(resolveWSUrl())));
  auto transport = devtools::WebSocketTransport::Dial(ctx, url, {.headers = headers_});
  if (!transport) return fail(newConnError(std::move(transport).error()));
  // On failure the handle, and with it the transport, is closed again.
  auto client = devtools::Browser::Connect(ctx, std::move(*transport),
                                           {.cursor_overlay = settings_->current()->DemoMode});
  if (!client) return fail(newConnError(std::move(client).error()));
  auto watch = std::make_shared<ConnectionWatch>(on_lost_);
  {
    std::lock_guard lock(mu_);
    watch_ = watch;
    watch_subscription_ = (*client)->Watch(watch);
  }
  client_.store(std::shared_ptr<devtools::Browser>(std::move(*client)));
  return {};
}

Status Browser::Close() { return close(false); }

Status Browser::Abandon() { return close(true); }

Status Browser::close(bool lost) {
  std::map<std::string, TabPtr> tabs;
  std::shared_ptr<devtools::Browser> client;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, tab] : known_) tab->cancelWorker();
    tabs.swap(known_);
    client = client_.exchange(nullptr);
    // A connection already ended was lost, whoever closes it now.
    if (client && client->alive() && !lost) watch_->closing();
  }
  if (!client) return {};
  // Closed before the tabs go, so that what still runs on them fails fast.
  auto closed = client->Close();
  std::unique_ptr<devtools::OpenedTargets> opened;
  {
    std::lock_guard lock(opened_mu_);
    opened = std::move(opened_);
  }
  shared_workers_.clear();
  return closed;
}

Result<std::shared_ptr<devtools::Browser>> Browser::getClient() const {
  auto client = client_.load();
  if (!client) return fail("browser not connected");
  return client;
}

Result<std::string> Browser::Version(const Context& ctx) {
  auto client = TRY(getClient());
  auto reply = newConnError(client->Call(ctx, "Browser.getVersion"));
  if (!reply) return fail(std::move(reply).error());
  return devtools::string_field(*reply, "product");
}

void Browser::SetOwnSurface(OwnSurfacePtr surface) {
  own_surface_->store(surface ? std::move(surface) : std::make_shared<const OwnSurface>());
}

policy::PolicyPtr Browser::Policy() const {
  std::lock_guard lock(mu_);
  return policy_;
}

Browser& Browser::WithPolicy(policy::PolicyPtr policy) {
  std::lock_guard lock(mu_);
  policy_ = std::move(policy);
  return *this;
}

// The browser's lock is let go before any tab's router lock is taken.
Status Browser::ReloadPolicy(policy::PolicyPtr policy) {
  std::vector<TabPtr> tabs;
  {
    std::lock_guard lock(mu_);
    policy_ = std::move(policy);
    for (const auto& [_, tab] : known_) tabs.push_back(tab);
  }
  shared_workers_.reset([this] { return SharedWorkers::Enforcement{Policy(), ownSurface()}; });
  for (const auto& tab : tabs) TRY(tab->interception().resetHijack([this] { return Policy(); }));
  return {};
}

}  // namespace ovrin::browser
