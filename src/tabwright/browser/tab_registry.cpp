/*
 * Keeps the registered tabs in step with what the browser reports, and finds, attaches, opens and
 * closes them. A lookup by tab id starts from a fresh target listing, which also drops registered
 * tabs whose target is gone; the match is then attached, or its entry in known_ is reused. mu_
 * guards known_ and is released before interception is set up or a worker is waited for. A new tab
 * is registered with its worker running before its interception is ready, so later callers wait
 * for that in existing().
 */
#include <set>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"
#include "devtools/json_fields.h"
#include "tabwright/browser/browser.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/browser/url_check.h"

namespace ovrin::browser {

namespace json = boost::json;

namespace {

using namespace std::chrono_literals;

// Closing a tab whose open failed: its worker ends with the open's context,
// which may have ended already.
constexpr Clock::duration kCloseFailedOpenLimit = 5s;
// How long a close waits for the browser to drop the tab.
constexpr Clock::duration kCloseLimit = 2s;

// Every about: address is left out, about:blank included, so a tab still on it is neither listed
// nor found by its id, even when it is registered.
bool isUserTab(std::string_view type, std::string_view url) {
  return type == "page" && !url.starts_with("devtools://") && !url.starts_with("about:") &&
         !url.starts_with("chrome://");
}

}  // namespace

Result<std::vector<Browser::Target>> Browser::enumerateTargets(const Context& ctx) {
  auto client = TRY(getClient());
  auto reply = TRY(newConnError(client->Call(ctx, "Target.getTargets")));
  std::vector<Target> user_tabs;
  std::set<std::string> all_ids;
  const auto& infos = devtools::field(reply, "targetInfos");
  for (const auto& item : infos.is_array() ? infos.get_array() : json::array()) {
    Target target{.id = devtools::string_field(item, "targetId"),
                  .type = devtools::string_field(item, "type"),
                  .title = devtools::string_field(item, "title"),
                  .url = devtools::string_field(item, "url")};
    all_ids.insert(target.id);
    if (isUserTab(target.type, target.url)) user_tabs.push_back(std::move(target));
  }
  // Holds the dropped tabs past the lock. Letting go of the last reference to a tab joins its
  // worker thread, which must not happen while mu_ is held.
  std::vector<TabPtr> gone;
  {
    std::lock_guard lock(mu_);
    std::erase_if(known_, [&](const auto& entry) {
      if (all_ids.contains(entry.first)) return false;
      gone.push_back(entry.second);
      return true;
    });
  }
  // A tab closed in the browser gets no more work: its worker ends too.
  for (const auto& tab : gone) tab->cancelWorker();
  return user_tabs;
}

// Copies the state out, so that the roster can be built without holding mu_. A tab whose worker
// was told to stop but which is still registered maps to false.
std::map<std::string, bool> Browser::attachedSnapshot() {
  std::lock_guard lock(mu_);
  std::map<std::string, bool> live;
  for (const auto& [id, tab] : known_) live[id] = tab->live();
  return live;
}

// Counts every registered tab, including one whose worker has stopped but whose entry is not yet
// erased.
std::size_t Browser::attachedCount() {
  std::lock_guard lock(mu_);
  return known_.size();
}

Result<std::vector<TabInfo>> Browser::Tabs(const Context& ctx) {
  auto targets = TRY(enumerateTargets(ctx));
  // Taken after the listing, which may just have dropped entries from known_.
  auto attached = attachedSnapshot();
  std::vector<TabInfo> roster;
  roster.reserve(targets.size());
  const auto own = ownSurface();
  for (auto& target : targets) {
    if (own->covers(target.url)) continue;
    auto found = attached.find(target.id);
    roster.push_back(TabInfo{.Prefix = prefixOf(target.id),
                             .Title = std::move(target.title),
                             .URL = std::move(target.url),
                             .Attached = found != attached.end() && found->second});
  }
  return roster;
}

// Resolves a tab id to an attached tab, attaching it on first use. The id is trimmed and
// lower-cased first, so " 1A2B3C4 " finds the target whose id starts with 1A2B3C4.
Result<TabPtr> Browser::Tab(const Context& ctx, std::string_view id) {
  auto prefix = ascii_lower(trim(id));
  if (prefix.size() != kTabIDLength) return fail(fmt::format("tab prefix must be 7 chars, got {}", quote(prefix)));
  auto targets = TRY(enumerateTargets(ctx));
  // Points into targets, which must stay unchanged until the match has been used.
  std::vector<const Target*> matches;
  for (const auto& target : targets) {
    if (target.id.size() >= kTabIDLength && prefixOf(target.id) == prefix) matches.push_back(&target);
  }
  if (matches.empty()) return fail(fmt::format("tab not found: {}", prefix));
  // Two targets can share their first seven characters; the call is refused rather than picking
  // one of them.
  if (matches.size() > 1) return fail(fmt::format("ambiguous tab id {}: matches {} tabs", prefix, matches.size()));
  if (ownSurface()->covers(matches.front()->url)) return fail(ErrOwnPageTab(prefix));
  return attach(ctx, matches.front()->id);
}

// A registered tab as others may use it: live, with its interception set up.
Result<TabPtr> Browser::existing(const Context& ctx, TabPtr tab) {
  // A stopped tab that is still registered is not attached anew: callers get the closed error
  // until its entry is erased.
  if (!tab->live()) return fail(ErrTabClosed());
  TRY(tab->interception().waitHijackReady(ctx));
  return tab;
}

// The caller must hold mu_, since this writes known_. The surface is loaded at each call, so the
// tab sees the current one and not the one from its registration.
TabPtr Browser::registerTab(const std::string& target_id, devtools::Page page) {
  auto tab = std::make_shared<browser::Tab>(target_id, std::move(page), settings_,
                                            [surface = own_surface_] { return surface->load(); });
  tab->start();
  known_[target_id] = tab;
  return tab;
}

// mu_ is not held while the browser attaches, so two callers can both miss the entry and attach to
// the same target. attachPage looks again under the lock, and the second caller gets the tab that
// the first one registered.
Result<TabPtr> Browser::attach(const Context& ctx, const std::string& target_id) {
  TabPtr found;
  {
    std::lock_guard lock(mu_);
    if (auto entry = known_.find(target_id); entry != known_.end()) found = entry->second;
  }
  if (found) return existing(ctx, found);
  auto client = TRY(getClient());
  auto page = client->PageFromTarget(ctx, target_id);
  if (!page) return fail(Error::wrap(fmt::format("attaching to target {}", target_id), newConnError(std::move(page).error())));
  return attachPage(ctx, std::move(*page));
}

Result<TabPtr> Browser::attachPage(const Context& ctx, devtools::Page page, bool held) {
  TabPtr tab;
  bool registered_here = false;
  {
    std::lock_guard lock(mu_);
    if (!IsConnected()) return fail("browser not connected");
    if (auto entry = known_.find(page.target_id()); entry != known_.end()) {
      tab = entry->second;
    } else {
      tab = registerTab(page.target_id(), page);
      registered_here = true;
    }
  }
  if (!registered_here) return existing(ctx, tab);
  // Outside the lock; every other user waits for it in existing(). A frame
  // or popup that appears from here on is held until interception covers it.
  if (auto client = client_.load()) watchOpenedTargets(ctx, client);
  tab->frames().follow();
  tab->interception().ensureHijacked(Policy(), held);
  return tab;
}

// A limit of zero or less means no limit. The browser is asked only when the count has reached the
// limit, because the listing drops tabs that were closed there. With a limit of 5 and 5 registered
// tabs, one of them closed by the user, the second count is 4 and the open goes on.
Status Browser::checkTabLimit(const Context& ctx) {
  if (max_tabs_ <= 0) return {};
  if (attachedCount() < static_cast<std::size_t>(max_tabs_)) return {};
  TRY(enumerateTargets(ctx));
  auto count = attachedCount();
  if (count >= static_cast<std::size_t>(max_tabs_)) {
    return fail(fmt::format("tab limit reached: {} tabs attached (max {}); close a tab before opening another", count,
                            max_tabs_));
  }
  return {};
}

// The address and the tab limit are checked before a page is created, so a refusal leaves no empty
// tab behind.
Result<std::pair<TabPtr, ActionResult>> Browser::OpenTab(const Context& ctx, std::string_view url) {
  TRY(checkURL(url));
  TRY(refuseOwnAddress(*ownSurface(), url));
  TRY(checkTabLimit(ctx));
  auto client = TRY(getClient());
  auto created = client->CreatePage(ctx);
  if (!created) return fail(Error::wrap("creating new tab", newConnError(std::move(created).error())));
  auto tab = TRY(attachPage(ctx, std::move(*created)));
  auto opened = tab->Open(ctx, url);
  if (!opened && is<DeadlineExceeded>(opened.error())) {
    // Out of time, the page may still come: the tab stays, live and listed,
    // for the agent to look at again.
    auto message = fmt::format("{}; it stays open in tab {}", opened.error().message(), tab->ID());
    // The message is built before this line because the error is moved into the cause here.
    return fail(Error::with_cause(std::move(message), std::move(opened).error()));
  }
  if (!opened) {
    // The call may have been given up; the new tab goes all the same.
    auto closing = with_timeout(Context::background(), kCloseFailedOpenLimit);
    (void)closeAttached(closing.ctx, tab);
    return fail(std::move(opened).error());
  }
  return std::pair{tab, std::move(*opened)};
}

// The lookup attaches a tab that was not registered yet, so closing takes the same path for both
// kinds.
Status Browser::CloseTab(const Context& ctx, std::string_view id) {
  auto tab = TRY(Tab(ctx, id));
  return closeAttached(ctx, tab);
}

// The worker is stopped and waited for first, so no operation is still running when interception
// ends and the target is closed. If that wait fails, the tab stays registered and its target is
// left open.
Status Browser::closeAttached(const Context& ctx, const TabPtr& tab) {
  TRY(tab->Close(ctx));
  (void)tab->interception().stopHijack();
  {
    std::lock_guard lock(mu_);
    // Erased before the target is closed, so no caller is handed this tab from known_ while the
    // browser is still closing it.
    known_.erase(tab->targetID());
  }
  if (auto client = client_.load()) closeTarget(ctx, *client, tab->targetID());
  return {};
}

// The browser answers a close before the tab is gone from its target list:
// until it reports the target destroyed, a roster would still show it.
void Browser::closeTarget(const Context& ctx, devtools::Browser& client, const std::string& target_id) {
  // One limit covers both the close command and the wait for the event after it.
  auto bounded = with_timeout(ctx, kCloseLimit);
  // Set up before the close command is sent; otherwise the event could arrive before anyone
  // listens for it.
  auto destroyed = client.WaitEvents(bounded.ctx, "", {{"Target.targetDestroyed", [&](const json::object& params) {
                                                          return devtools::string_field(params, "targetId") == target_id;
                                                        }}});
  if (!client.Call(bounded.ctx, "Target.closeTarget", {{"targetId", target_id}})) return;
  // The outcome is dropped: when the limit passes without the event, the close still counts as
  // done.
  if (destroyed) (void)destroyed->Wait();
}

}  // namespace ovrin::browser
