#include "tabwright/browser/shared_workers.h"

#include "base/log.h"

namespace ovrin::browser {

Result<PolicyRouter> SharedWorkers::judge(const devtools::Page& worker, const Enforcement& enforcement) {
  // No action waits on a worker: a block is only logged.
  return PolicyRouter::Start(
      worker, enforcement.policy, enforcement.own_surface,
      [target = worker.target_id()](const Error& blocked) { logf("shared worker {}: {}", target, blocked.message()); },
      PolicyRouter::Covers::every_request);
}

Status SharedWorkers::add(const devtools::Page& worker, const InForce& in_force) {
  std::lock_guard lock(mu_);
  std::erase_if(workers_, [](const auto& entry) { return entry.second.session.attachment_context().done(); });
  auto router = TRY(judge(worker, in_force()));
  workers_.erase(worker.session_id());
  workers_.emplace(worker.session_id(), Worker{.session = worker, .router = std::move(router)});
  return {};
}

void SharedWorkers::reset(const InForce& in_force) {
  std::lock_guard lock(mu_);
  const auto enforcement = in_force();
  std::erase_if(workers_, [](const auto& entry) { return entry.second.session.attachment_context().done(); });
  for (auto& [session, worker] : workers_) {
    // The new router first, then the old one let go without a command: a
    // running worker is not intercepted again once interception was off.
    auto router = judge(worker.session, enforcement);
    if (!router) {
      logf("shared worker {}: {}", session, router.error().message());
      continue;
    }
    worker.router.reset();
    worker.router.emplace(std::move(*router));
  }
}

void SharedWorkers::clear() {
  std::lock_guard lock(mu_);
  workers_.clear();
}

}  // namespace ovrin::browser
