#include "tabwright/browser/tab/tab_worker.h"

namespace ovrin::browser {

TabWorker::TabWorker() : stopped_(withCancel(Context::Background())) {
  // Waiters for the queue or an answer also wake when the worker stops.
  wakeOnStop_ = stopped_.ctx.OnDone([this] {
    { std::lock_guard lock(mu_); }
    changed_.notify_all();
  });
}

// Operations refer to their tab without owning it, so the last owner is
// never the worker itself and the join that follows cannot be a self-join.
TabWorker::~TabWorker() { stopped_.cancel(); }

void TabWorker::Start() {
  thread_ = std::jthread([this] { run(); });
}

Status TabWorker::Close(const Context& ctx) {
  stopped_.cancel();
  std::unique_lock lock(mu_);
  return ctx.Wait(lock, changed_, [&] { return exited_ || !thread_.joinable(); });
}

Status TabWorker::queue(const Context& ctx, std::unique_lock<std::mutex>& lock, Job job) {
  TRY(ctx.Wait(lock, changed_, [&] { return !queued_.has_value() || !Live(); }));
  if (!Live()) return fail(ctx.Err() ? *ctx.Err() : ErrTabClosed());
  queued_ = std::move(job);
  changed_.notify_all();
  return {};
}

void TabWorker::run() {
  while (auto job = nextJob()) {
    std::optional<Error> refusal = job->ctx.Err();
    if (!refusal && !Live()) refusal = ErrTabClosed();
    if (refusal) {
      {
        std::lock_guard lock(mu_);
        job->refuse(*refusal);
      }
      changed_.notify_all();
      if (!Live()) break;
      continue;
    }
    // Stopping the worker also ends what runs on it, so nobody waits for work
    // whose caller has already been told the tab is gone.
    auto [ctx, cancel] = withCancel(job->ctx);
    auto endWithWorker = stopped_.ctx.OnDone([cancel] { cancel(); });
    job->run(ctx, mu_);
    endWithWorker.Reset();
    cancel();
    changed_.notify_all();
  }
  {
    std::lock_guard lock(mu_);
    exited_ = true;
  }
  changed_.notify_all();
}

// The queued job, or none once the worker is told to stop. Jobs still queued
// then are not answered: their callers see the worker stopping.
std::optional<TabWorker::Job> TabWorker::nextJob() {
  std::unique_lock lock(mu_);
  if (!stopped_.ctx.Wait(lock, changed_, [&] { return queued_.has_value(); })) return std::nullopt;
  auto job = std::move(queued_);
  queued_.reset();
  changed_.notify_all();
  return job;
}

}  // namespace ovrin::browser
