/*
 * Keeps a running PolicyRouter for each devtools session of a tab and swaps the routers when the
 * policy changes. EnsureHijacked starts them and releases callers waiting in WaitHijackReady,
 * ResetHijack replaces them, and StopHijack ends them. FrameAttached and FrameDetached add and
 * drop sessions in between. Separate mutexes guard the routers, the readiness flag and the error
 * of a blocked request.
 */
#include "tabwright/browser/tab/interception.h"

#include <utility>

#include "base/log.h"

namespace ovrin::browser {

namespace {

// A policy without enabled network rules counts as none, so routers see either a null policy or
// one with rules to apply.
policy::PolicyPtr withNetworkRules(policy::PolicyPtr policy) {
  return policy && policy->network.IsEnabled() ? std::move(policy) : nullptr;
}

}  // namespace

TabInterception::~TabInterception() {
  std::lock_guard lock(routerMu_);
  (void)stopRouters(false);
}

void TabInterception::EnsureHijacked(const policy::PolicyPtr& policy, bool held) {
  {
    std::lock_guard lock(routerMu_);
    if (!enforcing_) {
      enforcing_ = true;
      if (held) pageCovers_ = PolicyRouter::Covers::HeldPage;
      policy_ = withNetworkRules(policy);
      startRouters();
    }
  }
  {
    // Readiness is marked on every call, even when set-up was already done, and is never taken
    // back.
    std::lock_guard lock(readyMu_);
    hijackReady_ = true;
  }
  readyChanged_.notify_all();
}

Status TabInterception::WaitHijackReady(const Context& ctx) {
  std::unique_lock lock(readyMu_);
  return ctx.Wait(lock, readyChanged_, [&] { return hijackReady_; });
}

// The new policy is in force even when an old router would not stop (its
// frame just went away, say).
Status TabInterception::ResetHijack(const std::function<policy::PolicyPtr()>& policyInForce) {
  std::lock_guard lock(routerMu_);
  auto stopped = stopRouters(true);
  // The policy is read after the old routers stop and before new ones start, all under one lock,
  // so a frame attaching meanwhile waits and gets the new policy.
  policy_ = withNetworkRules(policyInForce());
  if (enforcing_) startRouters();
  if (!stopped) return fail(Error::Wrap("stopping hijack router", std::move(stopped).error()));
  return {};
}

Status TabInterception::StopHijack() {
  std::lock_guard lock(routerMu_);
  enforcing_ = false;
  policy_ = nullptr;
  return stopRouters(true);
}

Status TabInterception::FrameAttached(const devtools::Page& session, devtools::FrameSessions::Kind kind) {
  using Kind = devtools::FrameSessions::Kind;
  const auto covers = kind == Kind::DedicatedWorker ? PolicyRouter::Covers::Handshakes
                      : kind == Kind::ServiceWorker ? PolicyRouter::Covers::ServiceWorker
                                                     : PolicyRouter::Covers::RequestsAndHandshakes;
  std::lock_guard lock(routerMu_);
  // Recorded before the enforcing check, so that a session attached early gets its router when
  // EnsureHijacked runs later.
  followed_.insert_or_assign(session.SessionID(), Followed{session, covers});
  if (!enforcing_) return {};
  // emplace keeps an existing entry, so an old router under the same id has to go first.
  routers_.erase(session.SessionID());
  routers_.emplace(session.SessionID(), TRY(startRouter(session, covers)));
  return {};
}

void TabInterception::FrameDetached(const std::string& sessionID) {
  std::lock_guard lock(routerMu_);
  followed_.erase(sessionID);
  routers_.erase(sessionID);
}

Status TabInterception::stopRouters(bool disable) {
  Status first;
  if (disable) {
    for (auto& [session, running] : routers_) {
      // A failure does not end the loop: the remaining routers are still stopped, and only the
      // first error is kept.
      if (auto stopped = running.Stop(); !stopped && first) first = std::move(stopped);
    }
  }
  routers_.clear();
  return first;
}

void TabInterception::startRouters() {
  auto start = [&](const devtools::Page& session, PolicyRouter::Covers covers) {
    auto started = startRouter(session, covers);
    if (!started) {
      // One session that fails to start is logged and skipped, so the others still get their
      // routers.
      logf("hijack router: {}", started.error().Message());
      return;
    }
    routers_.erase(session.SessionID());
    routers_.emplace(session.SessionID(), std::move(*started));
  };
  start(page_.Session(), pageCovers_);
  for (const auto& [id, followed] : followed_) start(followed.session, followed.covers);
}

Result<PolicyRouter> TabInterception::startRouter(const devtools::Page& session, PolicyRouter::Covers covers) {
  // Blocked requests are reported through SetPolicyErr, which takes policyMu_ and not routerMu_,
  // so a report need not wait for a router change to finish.
  return PolicyRouter::Start(session, policy_, ownSurface_(), [this](Error blocked) { SetPolicyErr(std::move(blocked)); },
                             covers);
}

void TabInterception::SetPolicyErr(Error err) {
  std::lock_guard lock(policyMu_);
  policyErr_ = std::move(err);
}

void TabInterception::ClearPolicyErr() {
  std::lock_guard lock(policyMu_);
  policyErr_.reset();
}

std::optional<Error> TabInterception::TakePolicyErr() {
  std::lock_guard lock(policyMu_);
  // Taking empties the slot, so one blocked request is reported to one caller; a later
  // SetPolicyErr before that overwrites the earlier error.
  return std::exchange(policyErr_, std::nullopt);
}

}  // namespace ovrin::browser
