#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/browser/browser.h"

namespace ovrin::shell {
class ServiceServer;
}

namespace ovrin::app {

// The front end's hold on the user's browser: connecting, the tab list, the
// heartbeat that notices a browser gone quiet, and finding Chrome.
class BrowserControl {
 public:
  explicit BrowserControl(std::shared_ptr<browser::Browser> browser) : browser_(std::move(browser)) {}
  ~BrowserControl() { StopHeartbeat(); }
  BrowserControl(const BrowserControl&) = delete;
  BrowserControl& operator=(const BrowserControl&) = delete;

  // The front end's browser methods, each bound to its request's context.
  void RegisterMethods(shell::ServiceServer& shell);

  // Probes the connected browser every few seconds until StopHeartbeat.
  void StartHeartbeat();
  void StopHeartbeat() { heartbeat_ = {}; }

  Status Connect(const Context& ctx);
  Status Disconnect();
  bool IsConnected() const { return browser_->IsConnected(); }
  // The tabs the browser lets agents use; none while disconnected.
  Result<std::vector<browser::TabInfo>> Tabs(const Context& ctx);
  Status ActivateTab(const Context& ctx, const std::string& id);
  static bool IsChromeInstalled();
  static Status OpenChromeDebuggingSettings();

 private:
  void heartbeat(std::stop_token stop);
  // A connection-class error closes the connection.
  Error checkConnErr(Error err);

  const std::shared_ptr<browser::Browser> browser_;
  std::jthread heartbeat_;
};

}  // namespace ovrin::app
