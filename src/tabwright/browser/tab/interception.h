#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/context.h"
#include "base/error.h"
#include "devtools/hijack_router.h"
#include "tabwright/browser/tab/tab_page.h"
#include "tabwright/policy/policy.h"

namespace ovrin::browser {

// Where a tab's network policy enforcement lives: its request interception
// (a HijackRouter pausing the deny rules' hosts, with its run thread), the
// readiness of that set-up, and the slot through which a request blocked
// during an operation becomes that operation's error.
class TabInterception {
 public:
  explicit TabInterception(const TabPage& page) : page_(page) {}
  // Drops the router without a command: the page is going away.
  ~TabInterception();
  TabInterception(const TabInterception&) = delete;
  TabInterception& operator=(const TabInterception&) = delete;

  // Sets up interception for the policy unless the tab has it already, then
  // marks the tab ready; every other user of the tab waits for that.
  void ensureHijacked(const policy::PolicyPtr& policy);
  Status waitHijackReady(const Context& ctx);
  // Replaces the router with one for the policy in force, read while the
  // router is held; none when it has no network rules.
  Status resetHijack(const std::function<policy::PolicyPtr()>& policy_in_force);
  // Stops interception (Fetch.disable), for a tab closed through the program.
  Status stopHijack();

  void setPolicyErr(Error err);
  void clearPolicyErr();
  std::optional<Error> takePolicyErr();

 private:
  // Under router_mu_: a router for the policy's deny patterns, running.
  void setupHijackRouter(const policy::PolicyPtr& policy);
  // Judges one paused request; a request that cannot be judged is blocked.
  void check(const policy::Policy& policy, devtools::Hijack& hijack);
  // Under router_mu_: ends the run loop and forgets the router.
  void dropRouter();

  const TabPage& page_;

  std::mutex router_mu_;  // taken before the browser's lock, never after
  std::unique_ptr<devtools::HijackRouter> router_;
  std::jthread router_run_;

  std::mutex policy_mu_;
  std::optional<Error> policy_err_;

  std::mutex ready_mu_;
  std::condition_variable ready_changed_;
  bool hijack_ready_ = false;
};

}  // namespace ovrin::browser
