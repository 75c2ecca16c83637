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
#include "devtools/frame_sessions.h"
#include "tabwright/browser/own_surface.h"
#include "tabwright/browser/policy_router.h"
#include "tabwright/browser/tab/tab_page.h"
#include "tabwright/policy/policy.h"

namespace ovrin::browser {

// Where a tab's network enforcement lives: a PolicyRouter, with or without
// a policy, on the page's session and on each session of it that the tab's
// frames follow (frames in other processes, service and dedicated workers),
// the readiness of that set-up, and the slot through which a request
// blocked during an operation becomes that operation's error.
class TabInterception {
 public:
  using OwnSurfaceSource = std::function<OwnSurfacePtr()>;

  TabInterception(const TabPage& page, OwnSurfaceSource own_surface)
      : page_(page), own_surface_(std::move(own_surface)) {}
  // Drops the routers without a command: the page is going away.
  ~TabInterception();
  TabInterception(const TabInterception&) = delete;
  TabInterception& operator=(const TabInterception&) = delete;

  // Sets up interception for the policy (or none) unless the tab has it
  // already, then marks the tab ready; every other user of the tab waits
  // for that. held: the page waits at its start, as a popup does.
  void ensureHijacked(const policy::PolicyPtr& policy, bool held = false);
  Status waitHijackReady(const Context& ctx);
  // Replaces the routers with ones for the policy in force, read while the
  // routers are held.
  Status resetHijack(const std::function<policy::PolicyPtr()>& policy_in_force);
  // Stops interception, for a tab closed through the program.
  Status stopHijack();

  // A session the tab's frames follow, held until this returns: what it
  // sends is judged like the page's from the first.
  Status frameAttached(const devtools::Page& session, devtools::FrameSessions::Kind kind);
  void frameDetached(const std::string& session_id);

  void setPolicyErr(Error err);
  void clearPolicyErr();
  std::optional<Error> takePolicyErr();

 private:
  struct Followed {
    devtools::Page session;
    PolicyRouter::Covers covers;
  };

  // Under router_mu_: a running router on the session for policy_.
  Result<PolicyRouter> startRouter(const devtools::Page& session, PolicyRouter::Covers covers);
  // Under router_mu_: routers for the page and every followed session.
  void startRouters();
  // Under router_mu_: stops every router (with its commands when asked),
  // the first failure returned.
  Status stopRouters(bool disable);

  const TabPage& page_;
  const OwnSurfaceSource own_surface_;

  std::mutex router_mu_;  // taken before the browser's lock, never after
  bool enforcing_ = false;    // from the first set-up until the tab is closed
  PolicyRouter::Covers page_covers_ = PolicyRouter::Covers::requests_and_handshakes;
  policy::PolicyPtr policy_;  // with network rules, or null
  std::map<std::string, Followed> followed_;      // by session id
  std::map<std::string, PolicyRouter> routers_;  // by session id, the page's included

  std::mutex policy_mu_;
  std::optional<Error> policy_err_;

  std::mutex ready_mu_;
  std::condition_variable ready_changed_;
  bool hijack_ready_ = false;
};

}  // namespace ovrin::browser
