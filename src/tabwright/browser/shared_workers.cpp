#include "tabwright/browser/shared_workers.h"

#include "base/log.h"

namespace ovrin::browser {

Result<PolicyRouter> SharedWorkers::judge(const devtools::Page& worker, const Enforcement& enforcement) {
  // No action waits on a worker: a block is only logged.
  return PolicyRouter::Start(
      worker, enforcement.policy, enforcement.ownSurface,
      [target = worker.TargetID()](const Error& blocked) { logf("shared worker {}: {}", target, blocked.Message()); },
      PolicyRouter::Covers::EveryRequest);
}

Status SharedWorkers::Add(const devtools::Page& worker, const InForce& inForce) {
  std::lock_guard lock(mu_);
  std::erase_if(workers_, [](const auto& entry) { return entry.second.session.AttachmentContext().Done(); });
  auto router = TRY(judge(worker, inForce()));
  workers_.erase(worker.SessionID());
  workers_.emplace(worker.SessionID(), Worker{.session = worker, .router = std::move(router)});
  return {};
}

void SharedWorkers::Reset(const InForce& inForce) {
  std::lock_guard lock(mu_);
  const auto enforcement = inForce();
  std::erase_if(workers_, [](const auto& entry) { return entry.second.session.AttachmentContext().Done(); });
  for (auto& [session, worker] : workers_) {
    // The new router first, then the old one let go without a command: a
    // running worker is not intercepted again once interception was off.
    auto router = judge(worker.session, enforcement);
    if (!router) {
      logf("shared worker {}: {}", session, router.error().Message());
      continue;
    }
    worker.router.reset();
    worker.router.emplace(std::move(*router));
  }
}

void SharedWorkers::Clear() {
  std::lock_guard lock(mu_);
  workers_.clear();
}

}  // namespace ovrin::browser
