#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "devtools/browser.h"
#include "tabwright/browser/connection_watch.h"
#include "tabwright/browser/opened_tabs.h"
#include "tabwright/browser/own_surface.h"
#include "tabwright/browser/shared_workers.h"
#include "tabwright/browser/tab/action_result.h"
#include "tabwright/browser/tab/tab.h"
#include "tabwright/browser/tab/tab_info.h"
#include "tabwright/config/config_store.h"
#include "tabwright/policy/policy.h"

namespace ovrin::browser {

using HandshakeHeaders = std::vector<std::pair<std::string, std::string>>;

// The one connection to the user's running browser, with its registry of
// attached tabs and the policy in force. Created unconnected; the setters
// apply before Connect.
class Browser {
 public:
  explicit Browser(std::shared_ptr<const config::ConfigStore> settings);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  Browser& WithURL(std::string endpoint);
  Browser& WithHeaders(HandshakeHeaders headers);
  Browser& WithChromeDataDir(std::string dir);
  // At most this many attached tabs before OpenTab refuses; 0 or less: no limit.
  Browser& WithMaxTabs(int limit);
  // Runs once for each connection that ends without Close (the browser quit
  // or crashed, the socket dropped), on its reading thread: it must return
  // quickly, without waiting for the browser or calling into this Browser.
  Browser& WithOnLost(std::function<void()> lost);

  // No-op when connected; a connection the browser ended is dropped and
  // dialed anew. ctx bounds only the handshake and discovery.
  Status Connect(const Context& ctx);
  // Drops the connection and every attached tab; nothing is sent to the browser.
  Status Close();
  // Close for a connection found failing: told as lost, as when the browser ends it.
  Status Abandon();
  // False from the moment the connection ends, before anyone closes it.
  bool IsConnected() const;
  // The browser's product text; the liveness probe.
  Result<std::string> Version(const Context& ctx);

  // The user's tabs, in the browser's order.
  Result<std::vector<TabInfo>> Tabs(const Context& ctx);
  // The tab of a 7-character id, attached on first use.
  Result<TabPtr> Tab(const Context& ctx, std::string_view id);
  // A new tab, navigated to url; closed again when that fails.
  Result<std::pair<TabPtr, ActionResult>> OpenTab(const Context& ctx, std::string_view url);
  Status CloseTab(const Context& ctx, std::string_view id);

  // The merged policy in force; null when none is set.
  policy::PolicyPtr Policy() const;
  Browser& WithPolicy(policy::PolicyPtr policy);
  // Makes policy (or none) the one in force and gives every registered tab
  // interception for it; the first tab that fails ends the walk.
  Status ReloadPolicy(policy::PolicyPtr policy);

  // What of Ovrin agents must not reach. Set while running, since the front
  // end's port is known only once its server has started; never null.
  void SetOwnSurface(OwnSurfacePtr surface);
  OwnSurfacePtr GetOwnSurface() const { return ownSurface_->load(); }

  const std::shared_ptr<const config::ConfigStore>& Settings() const { return settings_; }

 private:
  struct Target {
    std::string id, type, title, url;
  };

  Status close(bool lost);
  Result<std::shared_ptr<devtools::Browser>> getClient() const;
  Result<std::string> resolveWSURL() const;
  Result<std::vector<Target>> enumerateTargets(const Context& ctx);
  std::map<std::string, bool> attachedSnapshot();
  Result<TabPtr> attach(const Context& ctx, const std::string& targetID);
  // held: the page waits at its start, as a popup does.
  Result<TabPtr> attachPage(const Context& ctx, devtools::Page page, bool held = false);
  // The attached tabs by target id, as they are now.
  std::map<std::string, TabPtr> attachedTabs();
  Result<TabPtr> existing(const Context& ctx, TabPtr tab);
  TabPtr registerTab(const std::string& targetID, devtools::Page page);
  Status checkTabLimit(const Context& ctx);
  Status closeAttached(const Context& ctx, const TabPtr& tab);
  void closeTarget(const Context& ctx, devtools::Browser& client, const std::string& targetID);
  std::size_t attachedCount();

  const std::shared_ptr<const config::ConfigStore> settings_;
  std::string wsURL_;
  HandshakeHeaders headers_;
  std::string chromeDataDir_;
  int maxTabs_ = 0;
  std::function<void()> onLost_;

  std::atomic<std::shared_ptr<devtools::Browser>> client_;
  // Shared with the tabs, which may outlive the browser.
  const std::shared_ptr<std::atomic<OwnSurfacePtr>> ownSurface_ =
      std::make_shared<std::atomic<OwnSurfacePtr>>(std::make_shared<const OwnSurface>());
  mutable std::mutex mu_;  // guards known_, policy_, the watch and the teardown in Close
  std::shared_ptr<ConnectionWatch> watch_;
  devtools::Subscription watchSubscription_;  // kept past Close, so a loss already under way is still told
  std::map<std::string, TabPtr> known_;
  policy::PolicyPtr policy_;

  // From the first attached tab on: popups that attached tabs open are
  // attached as tabs of their own, and shared workers they use judged, before
  // they run.
  OpenedTabs openedTabs_{{
      .client = [this] { return client_.load(); },
      .attach = [this](const Context& ctx, devtools::Page page, bool held) { return attachPage(ctx, std::move(page), held); },
      .attached = [this] { return attachedTabs(); },
      .inForce = [this] { return SharedWorkers::Enforcement{Policy(), GetOwnSurface()}; },
  }};
};

}  // namespace ovrin::browser
