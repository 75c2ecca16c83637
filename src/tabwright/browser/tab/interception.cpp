/*
 * Pauses and judges a tab's requests through one PolicyRouter per session: the page's own and each
 * attached frame's. The sessions, routers and policy_ change together under router_mu_, while the
 * error of a blocked request goes through a slot with its own mutex, so reporting one never waits
 * for a router change. Users of the tab block in waitHijackReady until ensureHijacked has run
 * once.
 */
#include "tabwright/browser/tab/interception.h"

#include <utility>

#include "base/log.h"

namespace ovrin::browser {

TabInterception::~TabInterception() {
  std::lock_guard lock(router_mu_);
  (void)stopRouters(false);
}

void TabInterception::ensureHijacked(const policy::PolicyPtr& policy) {
  {
    std::lock_guard lock(router_mu_);
    if (policy && policy->Network.IsEnabled() && !policy_) {
      // Set before startRouters, which does nothing while policy_ is null. A later call finds
      // policy_ set and leaves the running routers alone.
      policy_ = policy;
      startRouters();
    }
  }
  {
    std::lock_guard lock(ready_mu_);
    // Reached without a policy too, and after a router failed to start, so waiters are not held
    // until their context ends.
    hijack_ready_ = true;
  }
  ready_changed_.notify_all();
}

Status TabInterception::waitHijackReady(const Context& ctx) {
  std::unique_lock lock(ready_mu_);
  return ctx.wait(lock, ready_changed_, [&] { return hijack_ready_; });
}

// The new policy is in force even when an old router would not stop (its
// frame just went away, say).
Status TabInterception::resetHijack(const std::function<policy::PolicyPtr()>& policy_in_force) {
  std::lock_guard lock(router_mu_);
  auto stopped = stopRouters(true);
  // Read under router_mu_, so of two overlapping resets the later one also reads the policy later.
  auto policy = policy_in_force();
  policy_ = policy && policy->Network.IsEnabled() ? policy : nullptr;
  startRouters();
  if (!stopped) return fail(Error::wrap("stopping hijack router", std::move(stopped).error()));
  return {};
}

Status TabInterception::stopHijack() {
  std::lock_guard lock(router_mu_);
  policy_ = nullptr;
  return stopRouters(true);
}

Status TabInterception::frameAttached(const devtools::Page& frame) {
  std::lock_guard lock(router_mu_);
  // Kept even without a policy, so that a later resetHijack can start a router for this frame.
  frames_.insert_or_assign(frame.session_id(), frame);
  if (!policy_) return {};
  // emplace keeps an existing entry, so the old router has to go first. If the new one fails to
  // start, the session stays without a router and the caller gets the error.
  routers_.erase(frame.session_id());
  routers_.emplace(frame.session_id(), TRY(startRouter(frame)));
  return {};
}

void TabInterception::frameDetached(const std::string& session_id) {
  std::lock_guard lock(router_mu_);
  frames_.erase(session_id);
  routers_.erase(session_id);
}

Status TabInterception::stopRouters(bool disable) {
  Status first;
  if (disable) {
    for (auto& [session, running] : routers_) {
      // A failure does not end the loop: the remaining routers are still stopped, and the first
      // error is kept.
      if (auto stopped = running.Stop(); !stopped && first) first = std::move(stopped);
    }
  }
  routers_.clear();
  return first;
}

void TabInterception::startRouters() {
  if (!policy_) return;
  auto start = [&](const devtools::Page& session) {
    auto started = startRouter(session);
    if (!started) {
      logf("hijack router: {}", started.error().message());
      return;
    }
    routers_.erase(session.session_id());
    routers_.emplace(session.session_id(), std::move(*started));
  };
  start(page_.session());
  for (const auto& [session, frame] : frames_) start(frame);
}

Result<PolicyRouter> TabInterception::startRouter(const devtools::Page& session) {
  return PolicyRouter::Start(session, policy_, [this](Error blocked) { setPolicyErr(std::move(blocked)); });
}

void TabInterception::setPolicyErr(Error err) {
  std::lock_guard lock(policy_mu_);
  policy_err_ = std::move(err);
}

void TabInterception::clearPolicyErr() {
  std::lock_guard lock(policy_mu_);
  policy_err_.reset();
}

std::optional<Error> TabInterception::takePolicyErr() {
  std::lock_guard lock(policy_mu_);
  // Empties the slot as it reads, so one blocked request fails at most one operation.
  return std::exchange(policy_err_, std::nullopt);
}

}  // namespace ovrin::browser
