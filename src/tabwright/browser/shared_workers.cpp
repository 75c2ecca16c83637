/*
 * Keeps a policy router for each followed shared worker. Workers enter through add, reset swaps
 * their routers when the policy changes, and clear drops them all; each holds mu_ throughout, so
 * these never interleave.
 */
#include "tabwright/browser/shared_workers.h"

#include "base/log.h"

namespace ovrin::browser {

Result<std::optional<PolicyRouter>> SharedWorkers::judge(const devtools::Page& worker,
                                                        const policy::PolicyPtr& policy) {
  // An empty optional is a success: the worker is followed without a router.
  if (!policy || !policy->Network.IsEnabled()) return std::optional<PolicyRouter>();
  // No action waits on a worker: a block is only logged.
  return std::optional<PolicyRouter>(TRY(PolicyRouter::Start(
      worker, policy, [target = worker.target_id()](const Error& blocked) {
        // Takes no lock, which matters because routers are joined while mu_ is held.
        logf("shared worker {}: {}", target, blocked.message());
      })));
}

Status SharedWorkers::add(const devtools::Page& worker, const PolicyInForce& policy_in_force) {
  std::lock_guard lock(mu_);
  std::erase_if(workers_, [](const auto& entry) { return entry.second.session.attachment_context().done(); });
  auto router = TRY(judge(worker, policy_in_force()));
  // emplace would keep an existing entry for this session, so that one goes first. If judge
  // failed, add has already returned and the old entry stays.
  workers_.erase(worker.session_id());
  workers_.emplace(worker.session_id(), Worker{.session = worker, .router = std::move(router)});
  return {};
}

void SharedWorkers::reset(const PolicyInForce& policy_in_force) {
  std::lock_guard lock(mu_);
  const auto policy = policy_in_force();
  std::erase_if(workers_, [](const auto& entry) { return entry.second.session.attachment_context().done(); });
  for (auto& [session, worker] : workers_) {
    if (worker.router) {
      if (auto stopped = worker.router->Stop(); !stopped) logf("shared worker {}: {}", session, stopped.error().message());
      // Destroying the router joins its run thread, so the old one has ended before the new one
      // starts.
      worker.router.reset();
    }
    auto router = judge(worker.session, policy);
    if (!router) {
      logf("shared worker {}: {}", session, router.error().message());
      continue;
    }
    // PolicyRouter cannot be move-assigned, hence emplace into the emptied optional.
    if (*router) worker.router.emplace(std::move(**router));
  }
}

void SharedWorkers::clear() {
  std::lock_guard lock(mu_);
  workers_.clear();
}

}  // namespace ovrin::browser
