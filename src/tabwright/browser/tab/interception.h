#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/browser/policy_router.h"
#include "tabwright/browser/tab/tab_page.h"
#include "tabwright/policy/policy.h"

namespace ovrin::browser {

// Where a tab's network policy enforcement lives: its request interception
// (a HijackRouter pausing the deny rules' hosts, with its run thread, on the
// page's session and on each of its out-of-process frames' sessions), the
// readiness of that set-up, and the slot through which a request blocked
// during an operation becomes that operation's error.
class TabInterception {
 public:
  explicit TabInterception(const TabPage& page) : page_(page) {}
  // Drops the routers without a command: the page is going away.
  ~TabInterception();
  TabInterception(const TabInterception&) = delete;
  TabInterception& operator=(const TabInterception&) = delete;

  // Sets up interception for the policy unless the tab has it already, then
  // marks the tab ready; every other user of the tab waits for that.
  void ensureHijacked(const policy::PolicyPtr& policy);
  Status waitHijackReady(const Context& ctx);
  // Replaces the routers with ones for the policy in force, read while the
  // routers are held; none when it has no network rules.
  Status resetHijack(const std::function<policy::PolicyPtr()>& policy_in_force);
  // Stops interception (Fetch.disable), for a tab closed through the program.
  Status stopHijack();

  // A frame of the tab in another process, or a service worker serving the
  // tab, held until this returns: its requests are judged like the page's
  // from its first one.
  Status frameAttached(const devtools::Page& frame);
  void frameDetached(const std::string& session_id);

  void setPolicyErr(Error err);
  void clearPolicyErr();
  std::optional<Error> takePolicyErr();

 private:
  // Under router_mu_: a running router on the session for policy_.
  Result<PolicyRouter> startRouter(const devtools::Page& session);
  // Under router_mu_: routers for the page and every frame, for policy_.
  void startRouters();
  // Under router_mu_: stops every router (with Fetch.disable when asked),
  // the first failure returned.
  Status stopRouters(bool disable);

  const TabPage& page_;

  std::mutex router_mu_;  // taken before the browser's lock, never after
  policy::PolicyPtr policy_;  // with network rules, or null
  std::map<std::string, devtools::Page> frames_;  // by session id
  std::map<std::string, PolicyRouter> routers_;          // by session id, the page's included

  std::mutex policy_mu_;
  std::optional<Error> policy_err_;

  std::mutex ready_mu_;
  std::condition_variable ready_changed_;
  bool hijack_ready_ = false;
};

}  // namespace ovrin::browser
