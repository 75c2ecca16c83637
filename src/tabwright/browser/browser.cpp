/*
 * Connects to a running browser over its DevTools WebSocket and keeps a registry of the tabs
 * attached through that connection. A request for a tab lists the browser's targets, matches one
 * by id prefix and passes through attach and attachPage, which reuse the registered tab or
 * register a new one and set up its interception. mu_ guards the registry, the policy and the
 * watch, and is not held across the protocol calls made here. The client pointer is atomic, so the
 * liveness test needs no lock. Closing empties the registry, so after a reconnect tabs are
 * attached afresh.
 */
#include "tabwright/browser/browser.h"

#include <set>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"
#include "devtools/json_fields.h"
#include "devtools/websocket_transport.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/browser/endpoint.h"
#include "tabwright/browser/url_check.h"

namespace ovrin::browser {

Browser::Browser(std::shared_ptr<const config::ConfigStore> settings) : settings_(std::move(settings)) {}

// A destructor has no caller to hand a status to, so the result is dropped.
Browser::~Browser() { (void)Close(); }

Browser& Browser::WithURL(std::string endpoint) {
  wsURL_ = std::move(endpoint);
  return *this;
}

Browser& Browser::WithHeaders(HandshakeHeaders headers) {
  headers_ = std::move(headers);
  return *this;
}

Browser& Browser::WithChromeDataDir(std::string dir) {
  chromeDataDir_ = std::move(dir);
  return *this;
}

Browser& Browser::WithMaxTabs(int limit) {
  maxTabs_ = limit;
  return *this;
}

Browser& Browser::WithOnLost(std::function<void()> lost) {
  onLost_ = std::move(lost);
  return *this;
}

bool Browser::IsConnected() const {
  auto client = client_.load();
  return client && client->Alive();
}

// The setting is read at each connect rather than copied in once, so a
// changed browser data directory counts from the next connect on.
Result<std::string> Browser::resolveWSURL() const {
  // An explicit endpoint wins over any directory, and an explicit directory over the one in the
  // settings.
  if (!wsURL_.empty()) return wsURL_;
  std::string dir = chromeDataDir_.empty() ? settings_->Current()->chromeDataDir : chromeDataDir_;
  if (dir.empty()) return fail("chrome data directory not found, your OS may be unsupported");
  return discoverWSURLFromDir(dir);
}

Status Browser::Connect(const Context& ctx) {
  // A stored client that is no longer alive passes this test too, so the Close below clears its
  // tabs and pointer before the new dial.
  if (IsConnected()) return {};
  (void)Close();
  auto url = TRY(normalizeURL(TRY(resolveWSURL())));
  auto transport = devtools::WebSocketTransport::Dial(ctx, url, {.headers = headers_});
  if (!transport) return fail(newConnError(std::move(transport).error()));
  // On failure the handle, and with it the transport, is closed again.
  auto client = devtools::Browser::Connect(ctx, std::move(*transport),
                                           {.cursorOverlay = settings_->Current()->demoMode});
  if (!client) return fail(newConnError(std::move(client).error()));
  auto watch = std::make_shared<ConnectionWatch>(onLost_);
  {
    // The watch is in place before client_ is stored further down, because close dereferences
    // watch_ whenever it finds a live client.
    std::lock_guard lock(mu_);
    watch_ = watch;
    watchSubscription_ = (*client)->Watch(watch);
  }
  client_.store(std::shared_ptr<devtools::Browser>(std::move(*client)));
  return {};
}

Status Browser::Close() { return close(false); }

Status Browser::Abandon() { return close(true); }

// Takes the tabs and the client out under the lock, then closes the connection with the lock
// released. The local map keeps the tab handles until the function returns.
Status Browser::close(bool lost) {
  std::map<std::string, TabPtr> tabs;
  std::shared_ptr<devtools::Browser> client;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, tab] : known_) tab->CancelWorker();
    tabs.swap(known_);
    // The exchange gives the client to one caller only: a second close gets null and returns
    // success without touching the connection.
    client = client_.exchange(nullptr);
    // A connection already ended was lost, whoever closes it now.
    if (client && client->Alive() && !lost) watch_->Closing();
  }
  if (!client) return {};
  // Closed before the tabs go, so that what still runs on them fails fast.
  auto closed = client->Close();
  // Runs whether or not the connection closed without error; that status is returned afterwards.
  openedTabs_.Clear();
  return closed;
}

Result<std::shared_ptr<devtools::Browser>> Browser::getClient() const {
  // The returned handle shares ownership, so the client object outlives a Close on another thread,
  // though calls on it may then fail.
  auto client = client_.load();
  if (!client) return fail("browser not connected");
  return client;
}

Result<std::string> Browser::Version(const Context& ctx) {
  auto client = TRY(getClient());
  auto reply = newConnError(client->Call(ctx, "Browser.getVersion"));
  if (!reply) return fail(std::move(reply).error());
  return devtools::stringField(*reply, "product");
}

void Browser::SetOwnSurface(OwnSurfacePtr surface) {
  // Null is replaced by an empty surface, so code that dereferences GetOwnSurface() needs no
  // check. Tabs read through the same shared holder and see the new surface without being told.
  ownSurface_->store(surface ? std::move(surface) : std::make_shared<const OwnSurface>());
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
    // The handles are copied so that the walk can run unlocked. Policy() takes mu_ itself, and a
    // std::mutex must not be locked twice by one thread.
    for (const auto& [_, tab] : known_) tabs.push_back(tab);
  }
  openedTabs_.ResetWorkers();
  // Each tab gets a callback instead of the policy, so the policy is read when the callback runs,
  // and a later reload may have replaced the one set above by then.
  for (const auto& tab : tabs) TRY(tab->Interception().ResetHijack([this] { return Policy(); }));
  return {};
}

namespace json = boost::json;

namespace {

using namespace std::chrono_literals;

// Closing a tab whose open failed: its worker ends with the open's context,
// which may have ended already.
constexpr Clock::duration kCloseFailedOpenLimit = 5s;
// How long a close waits for the browser to drop the tab.
constexpr Clock::duration kCloseLimit = 2s;

bool isUserTab(std::string_view type, std::string_view url) {
  return type == "page" && !url.starts_with("devtools://") && !url.starts_with("about:") &&
         !url.starts_with("chrome://");
}

}  // namespace

// Listing also prunes: registered tabs whose targets the browser no longer reports are dropped
// here, which checkTabLimit relies on.
Result<std::vector<Browser::Target>> Browser::enumerateTargets(const Context& ctx) {
  auto client = TRY(getClient());
  auto reply = TRY(newConnError(client->Call(ctx, "Target.getTargets")));
  std::vector<Target> userTabs;
  std::set<std::string> allIDs;
  const auto& infos = devtools::field(reply, "targetInfos");
  for (const auto& item : infos.is_array() ? infos.get_array() : json::array()) {
    Target target{.id = devtools::stringField(item, "targetId"),
                  .type = devtools::stringField(item, "type"),
                  .title = devtools::stringField(item, "title"),
                  .url = devtools::stringField(item, "url")};
    // Every id is noted, whatever the type or URL: a registered tab at about:blank is no user tab
    // but still exists and must survive the pruning below. It has to come before the move on the
    // next line, which empties target.
    allIDs.insert(target.id);
    if (isUserTab(target.type, target.url)) userTabs.push_back(std::move(target));
  }
  std::vector<TabPtr> gone;
  {
    std::lock_guard lock(mu_);
    std::erase_if(known_, [&](const auto& entry) {
      if (allIDs.contains(entry.first)) return false;
      // The handle is kept past the erase, so the worker can be cancelled once the lock is
      // released.
      gone.push_back(entry.second);
      return true;
    });
  }
  // A tab closed in the browser gets no more work: its worker ends too.
  for (const auto& tab : gone) tab->CancelWorker();
  return userTabs;
}

std::map<std::string, bool> Browser::attachedSnapshot() {
  std::lock_guard lock(mu_);
  std::map<std::string, bool> live;
  // A tab can be registered and no longer live, so the map records both facts: presence and
  // liveness.
  for (const auto& [id, tab] : known_) live[id] = tab->Live();
  return live;
}

std::map<std::string, TabPtr> Browser::attachedTabs() {
  std::lock_guard lock(mu_);
  return known_;
}

std::size_t Browser::attachedCount() {
  std::lock_guard lock(mu_);
  return known_.size();
}

Result<std::vector<TabInfo>> Browser::Tabs(const Context& ctx) {
  auto targets = TRY(enumerateTargets(ctx));
  // Taken after the listing, so tabs that have gone from the browser are already out of the
  // registry.
  auto attached = attachedSnapshot();
  std::vector<TabInfo> roster;
  roster.reserve(targets.size());
  const auto own = GetOwnSurface();
  for (auto& target : targets) {
    // Own pages are left out of the roster, and Tab refuses them by the same test.
    if (own->Covers(target.url)) continue;
    auto found = attached.find(target.id);
    roster.push_back(TabInfo{.prefix = prefixOf(target.id),
                             .title = std::move(target.title),
                             .url = std::move(target.url),
                             .attached = found != attached.end() && found->second});
  }
  return roster;
}

Result<TabPtr> Browser::Tab(const Context& ctx, std::string_view id) {
  // Trimmed and lower-cased before it is measured: " 4F2A9C1 " counts as the seven characters
  // "4f2a9c1".
  auto prefix = asciiLower(trim(id));
  if (prefix.size() != kTabIDLength) return fail(fmt::format("tab prefix must be 7 chars, got {}", quote(prefix)));
  auto targets = TRY(enumerateTargets(ctx));
  // These pointers stay valid because targets is not changed after they are taken.
  std::vector<const Target*> matches;
  for (const auto& target : targets) {
    if (target.id.size() >= kTabIDLength && prefixOf(target.id) == prefix) matches.push_back(&target);
  }
  // Only user tabs are searched, so a tab still at about:blank is not found even when it is
  // attached.
  if (matches.empty()) return fail(fmt::format("tab not found: {}", prefix));
  // Several ids can share their first seven characters; the call then fails instead of picking
  // one.
  if (matches.size() > 1) return fail(fmt::format("ambiguous tab id {}: matches {} tabs", prefix, matches.size()));
  if (GetOwnSurface()->Covers(matches.front()->url)) return fail(ErrOwnPageTab(prefix));
  return attach(ctx, matches.front()->id);
}

// A registered tab as others may use it: live, with its interception set up.
Result<TabPtr> Browser::existing(const Context& ctx, TabPtr tab) {
  if (!tab->Live()) return fail(ErrTabClosed());
  // Another thread may have registered this tab a moment ago and still be setting up its
  // interception in attachPage; the tab is handed out only after that.
  TRY(tab->Interception().WaitHijackReady(ctx));
  return tab;
}

TabPtr Browser::registerTab(const std::string& targetID, devtools::Page page) {
  // The caller must hold mu_, since known_ is written below. The callback captures the shared
  // holder and not this Browser, which the tab may outlive.
  auto tab = std::make_shared<browser::Tab>(targetID, std::move(page), settings_,
                                            [surface = ownSurface_] { return surface->load(); });
  tab->Start();
  known_[targetID] = tab;
  return tab;
}

Result<TabPtr> Browser::attach(const Context& ctx, const std::string& targetID) {
  TabPtr found;
  {
    std::lock_guard lock(mu_);
    if (auto entry = known_.find(targetID); entry != known_.end()) found = entry->second;
  }
  if (found) return existing(ctx, found);
  auto client = TRY(getClient());
  // Done without the lock, so another thread may register the same target meanwhile; attachPage
  // therefore looks it up again.
  auto page = client->PageFromTarget(ctx, targetID);
  if (!page) return fail(Error::Wrap(fmt::format("attaching to target {}", targetID), newConnError(std::move(page).error())));
  return attachPage(ctx, std::move(*page));
}

Result<TabPtr> Browser::attachPage(const Context& ctx, devtools::Page page, bool held) {
  TabPtr tab;
  bool registeredHere = false;
  {
    std::lock_guard lock(mu_);
    // Tested under the lock that close takes to empty the registry, so no tab is registered after
    // close has taken the client out.
    if (!IsConnected()) return fail("browser not connected");
    // When two threads attach one target, the first registers it and the second finds it here and
    // waits in existing().
    if (auto entry = known_.find(page.TargetID()); entry != known_.end()) {
      tab = entry->second;
    } else {
      tab = registerTab(page.TargetID(), page);
      registeredHere = true;
    }
  }
  if (!registeredHere) return existing(ctx, tab);
  // Outside the lock; every other user waits for it in existing(). A frame
  // or popup that appears from here on is held until interception covers it.
  if (auto client = client_.load()) openedTabs_.Watch(ctx, client);
  tab->Frames().Follow();
  tab->Interception().EnsureHijacked(Policy(), held);
  return tab;
}

Status Browser::checkTabLimit(const Context& ctx) {
  // Returning here for zero and below also keeps a negative limit from becoming a huge number in
  // the cast to size_t.
  if (maxTabs_ <= 0) return {};
  if (attachedCount() < static_cast<std::size_t>(maxTabs_)) return {};
  // The registry may still hold tabs the user has closed, so it is refreshed before refusing. With
  // a limit of 5 and 5 registered, one of them closed in the browser, the count drops to 4 and the
  // open goes ahead.
  TRY(enumerateTargets(ctx));
  auto count = attachedCount();
  if (count >= static_cast<std::size_t>(maxTabs_)) {
    return fail(fmt::format("tab limit reached: {} tabs attached (max {}); close a tab before opening another", count,
                            maxTabs_));
  }
  return {};
}

Result<std::pair<TabPtr, ActionResult>> Browser::OpenTab(const Context& ctx, std::string_view url) {
  // The URL and the limit are checked before a page is created, so a refusal leaves no empty tab
  // behind.
  TRY(checkURL(url));
  TRY(refuseOwnAddress(*GetOwnSurface(), url));
  TRY(checkTabLimit(ctx));
  auto client = TRY(getClient());
  auto created = client->CreatePage(ctx);
  if (!created) return fail(Error::Wrap("creating new tab", newConnError(std::move(created).error())));
  auto tab = TRY(attachPage(ctx, std::move(*created)));
  auto opened = tab->Open(ctx, url);
  if (!opened && is<DeadlineExceeded>(opened.error())) {
    // Out of time, the page may still come: the tab stays, live and listed,
    // for the agent to look at again.
    auto message = fmt::format("{}; it stays open in tab {}", opened.error().Message(), tab->ID());
    return fail(Error::WithCause(std::move(message), std::move(opened).error()));
  }
  if (!opened) {
    // The call may have been given up; the new tab goes all the same.
    auto closing = withTimeout(Context::Background(), kCloseFailedOpenLimit);
    (void)closeAttached(closing.ctx, tab);
    return fail(std::move(opened).error());
  }
  return std::pair{tab, std::move(*opened)};
}

Status Browser::CloseTab(const Context& ctx, std::string_view id) {
  // Going through Tab applies the same id rules and the refusal of own pages, and attaches a tab
  // that was not yet attached before closing it.
  auto tab = TRY(Tab(ctx, id));
  return closeAttached(ctx, tab);
}

Status Browser::closeAttached(const Context& ctx, const TabPtr& tab) {
  // A failure here returns at once and leaves the tab registered.
  TRY(tab->Close(ctx));
  (void)tab->Interception().StopHijack();
  {
    std::lock_guard lock(mu_);
    known_.erase(tab->TargetID());
  }
  if (auto client = client_.load()) closeTarget(ctx, *client, tab->TargetID());
  return {};
}

// The browser answers a close before the tab is gone from its target list:
// until it reports the target destroyed, a roster would still show it.
void Browser::closeTarget(const Context& ctx, devtools::Browser& client, const std::string& targetID) {
  auto bounded = withTimeout(ctx, kCloseLimit);
  // Set up before the close is sent: the event could otherwise arrive before anyone listens for
  // it, and the wait would run to its limit.
  auto destroyed = client.WaitEvents(bounded.ctx, "", {{"Target.targetDestroyed", [&](const json::object& params) {
                                                          return devtools::stringField(params, "targetId") == targetID;
                                                        }}});
  if (!client.Call(bounded.ctx, "Target.closeTarget", {{"targetId", targetID}})) return;
  // The result is dropped, so a tab that lingers past the limit does not make the close fail.
  if (destroyed) (void)destroyed->Wait();
}

}  // namespace ovrin::browser
