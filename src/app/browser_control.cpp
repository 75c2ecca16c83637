/*
 * Carries out the front end's browser requests on one shared Browser and watches that connection
 * from a thread of its own. Connecting, listing tabs and activating a tab each run under a
 * deadline derived from the caller's context. Errors from the heartbeat, the tab list and tab
 * activation pass through checkConnErr, which gives up the connection when the connection itself
 * is what failed.
 */
#include "app/browser_control.h"

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "base/log.h"
#include "platform/launch.h"
#include "shell/service_server.h"
#include "tabwright/browser/chrome_path.h"
#include "tabwright/browser/connection_errors.h"

namespace ovrin::app {

using namespace std::chrono_literals;

namespace {

constexpr Clock::duration kConnectDeadline = 60s;
constexpr Clock::duration kHeartbeatInterval = 10s;
constexpr Clock::duration kProbeDeadline = 3s;
constexpr Clock::duration kTabsDeadline = 5s;

}  // namespace

// The handlers keep a bare this, so the object has to outlive the shell's last call into it.
void BrowserControl::RegisterMethods(shell::ServiceServer& shell) {
  shell.AddMethod("ActivateTab", [this](const Context& ctx, std::string id) { return ActivateTab(ctx, id); });
  shell.AddMethod("Connect", [this](const Context& ctx) { return Connect(ctx); });
  shell.AddMethod("Disconnect", [this](const Context&) { return Disconnect(); });
  shell.AddMethod("IsChromeInstalled", [](const Context&) { return IsChromeInstalled(); });
  shell.AddMethod("IsConnected", [this](const Context&) { return IsConnected(); });
  shell.AddMethod("OpenChromeDebuggingSettings", [](const Context&) { return OpenChromeDebuggingSettings(); });
  shell.AddMethod("Tabs", [this](const Context& ctx) { return Tabs(ctx); });
}

void BrowserControl::StartHeartbeat() {
  heartbeat_ = std::jthread([this](std::stop_token stop) { heartbeat(stop); });
}

void BrowserControl::heartbeat(std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any woken;
  while (true) {
    {
      std::unique_lock lock(mu);
      // The predicate is never true, so the wait ends only after the full interval or on a stop
      // request. A plain sleep would hold up StopHeartbeat, which joins this thread, by as much as
      // 10 seconds.
      woken.wait_for(lock, stop, kHeartbeatInterval, [] { return false; });
    }
    if (stop.stop_requested()) return;
    // With no connection the loop just idles, so a later Connect is probed without starting the
    // thread again.
    if (!browser_->IsConnected()) continue;
    auto probe = withTimeout(Context::Background(), kProbeDeadline);
    if (auto version = browser_->Version(probe.ctx); !version) {
      logLine(fmt::format("heartbeat probe error: {}", checkConnErr(std::move(version).error()).Message()));
    }
  }
}

// The front end hears of the loss from the browser's own report of it.
Error BrowserControl::checkConnErr(Error err) {
  // Any other kind of error leaves the connection up. The error is handed back either way, so
  // callers can report it in the same expression.
  if (is<browser::ConnectionError>(err)) (void)browser_->Abandon();
  return err;
}

Status BrowserControl::Connect(const Context& ctx) {
  if (browser_->IsConnected()) return fail("already connected");
  auto deadline = withTimeout(ctx, kConnectDeadline);
  return browser_->Connect(deadline.ctx);
}

Status BrowserControl::Disconnect() {
  // Disconnecting while not connected counts as success.
  if (browser_->IsConnected()) (void)browser_->Close();
  return {};
}

Result<std::vector<browser::TabInfo>> BrowserControl::Tabs(const Context& ctx) {
  if (!IsConnected()) return std::vector<browser::TabInfo>{};
  auto deadline = withTimeout(ctx, kTabsDeadline);
  auto tabs = browser_->Tabs(deadline.ctx);
  if (!tabs) return fail(checkConnErr(std::move(tabs).error()));
  std::erase_if(*tabs, [](const browser::TabInfo& tab) { return !tab.attached; });
  return tabs;
}

Status BrowserControl::ActivateTab(const Context& ctx, const std::string& id) {
  // One deadline covers both steps: if finding the tab takes 4 of the 5 seconds, activating it has
  // 1 left.
  auto deadline = withTimeout(ctx, kTabsDeadline);
  auto tab = browser_->Tab(deadline.ctx, id);
  if (!tab) return fail(checkConnErr(std::move(tab).error()));
  auto activated = (*tab)->Activate(deadline.ctx);
  if (!activated) return fail(checkConnErr(std::move(activated).error()));
  return {};
}

bool BrowserControl::IsChromeInstalled() { return browser::chromePath().has_value(); }

Status BrowserControl::OpenChromeDebuggingSettings() {
  auto chrome = browser::chromePath();
  if (!chrome) return fail("Chrome not found");
  return platform::launchDetached(*chrome, {"chrome://inspect/#remote-debugging"});
}

}  // namespace ovrin::app
