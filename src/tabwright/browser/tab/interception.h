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

  TabInterception(const TabPage& page, OwnSurfaceSource ownSurface)
      : page_(page), ownSurface_(std::move(ownSurface)) {}
  // Drops the routers without a command: the page is going away.
  ~TabInterception();
  TabInterception(const TabInterception&) = delete;
  TabInterception& operator=(const TabInterception&) = delete;

  // Sets up interception for the policy (or none) unless the tab has it
  // already, then marks the tab ready; every other user of the tab waits
  // for that. held: the page waits at its start, as a popup does.
  void EnsureHijacked(const policy::PolicyPtr& policy, bool held = false);
  Status WaitHijackReady(const Context& ctx);
  // Replaces the routers with ones for the policy in force, read while the
  // routers are held.
  Status ResetHijack(const std::function<policy::PolicyPtr()>& policyInForce);
  // Stops interception, for a tab closed through the program.
  Status StopHijack();

  // A session the tab's frames follow, held until this returns: what it
  // sends is judged like the page's from the first.
  Status FrameAttached(const devtools::Page& session, devtools::FrameSessions::Kind kind);
  void FrameDetached(const std::string& sessionID);

  void SetPolicyErr(Error err);
  void ClearPolicyErr();
  std::optional<Error> TakePolicyErr();

 private:
  struct Followed {
    devtools::Page session;
    PolicyRouter::Covers covers;
  };

  // Under routerMu_: a running router on the session for policy_.
  Result<PolicyRouter> startRouter(const devtools::Page& session, PolicyRouter::Covers covers);
  // Under routerMu_: routers for the page and every followed session.
  void startRouters();
  // Under routerMu_: stops every router (with its commands when asked),
  // the first failure returned.
  Status stopRouters(bool disable);

  const TabPage& page_;
  const OwnSurfaceSource ownSurface_;

  std::mutex routerMu_;  // taken before the browser's lock, never after
  bool enforcing_ = false;    // from the first set-up until the tab is closed
  PolicyRouter::Covers pageCovers_ = PolicyRouter::Covers::RequestsAndHandshakes;
  policy::PolicyPtr policy_;  // with network rules, or null
  std::map<std::string, Followed> followed_;      // by session id
  std::map<std::string, PolicyRouter> routers_;  // by session id, the page's included

  std::mutex policyMu_;
  std::optional<Error> policyErr_;

  std::mutex readyMu_;
  std::condition_variable readyChanged_;
  bool hijackReady_ = false;
};

}  // namespace ovrin::browser
