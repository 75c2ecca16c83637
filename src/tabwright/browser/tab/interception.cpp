#include "tabwright/browser/tab/interception.h"

#include <utility>

#include "base/log.h"

namespace ovrin::browser {

namespace {

policy::PolicyPtr withNetworkRules(policy::PolicyPtr policy) {
  return policy && policy->Network.IsEnabled() ? std::move(policy) : nullptr;
}

}  // namespace

TabInterception::~TabInterception() {
  std::lock_guard lock(router_mu_);
  (void)stopRouters(false);
}

void TabInterception::ensureHijacked(const policy::PolicyPtr& policy, bool held) {
  {
    std::lock_guard lock(router_mu_);
    if (!enforcing_) {
      enforcing_ = true;
      if (held) page_covers_ = PolicyRouter::Covers::held_page;
      policy_ = withNetworkRules(policy);
      startRouters();
    }
  }
  {
    std::lock_guard lock(ready_mu_);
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
  policy_ = withNetworkRules(policy_in_force());
  if (enforcing_) startRouters();
  if (!stopped) return fail(Error::wrap("stopping hijack router", std::move(stopped).error()));
  return {};
}

Status TabInterception::stopHijack() {
  std::lock_guard lock(router_mu_);
  enforcing_ = false;
  policy_ = nullptr;
  return stopRouters(true);
}

Status TabInterception::frameAttached(const devtools::Page& session, devtools::FrameSessions::Kind kind) {
  using Kind = devtools::FrameSessions::Kind;
  const auto covers = kind == Kind::dedicated_worker ? PolicyRouter::Covers::handshakes
                      : kind == Kind::service_worker ? PolicyRouter::Covers::service_worker
                                                     : PolicyRouter::Covers::requests_and_handshakes;
  std::lock_guard lock(router_mu_);
  followed_.insert_or_assign(session.session_id(), Followed{session, covers});
  if (!enforcing_) return {};
  routers_.erase(session.session_id());
  routers_.emplace(session.session_id(), TRY(startRouter(session, covers)));
  return {};
}

void TabInterception::frameDetached(const std::string& session_id) {
  std::lock_guard lock(router_mu_);
  followed_.erase(session_id);
  routers_.erase(session_id);
}

Status TabInterception::stopRouters(bool disable) {
  Status first;
  if (disable) {
    for (auto& [session, running] : routers_) {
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
      logf("hijack router: {}", started.error().message());
      return;
    }
    routers_.erase(session.session_id());
    routers_.emplace(session.session_id(), std::move(*started));
  };
  start(page_.session(), page_covers_);
  for (const auto& [id, followed] : followed_) start(followed.session, followed.covers);
}

Result<PolicyRouter> TabInterception::startRouter(const devtools::Page& session, PolicyRouter::Covers covers) {
  return PolicyRouter::Start(session, policy_, own_surface_(), [this](Error blocked) { setPolicyErr(std::move(blocked)); },
                             covers);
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
  return std::exchange(policy_err_, std::nullopt);
}

}  // namespace ovrin::browser
