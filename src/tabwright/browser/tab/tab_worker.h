#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/browser/tab/tab_closed.h"

namespace ovrin::browser {

// One thread that runs a tab's operations strictly one at a time: a caller
// hands an operation over, and waits for its answer, its own end or the
// worker's, whichever comes first.
class TabWorker {
 public:
  // Not running yet: start() begins it.
  TabWorker();
  // Stops the thread and joins it.
  ~TabWorker();
  TabWorker(const TabWorker&) = delete;
  TabWorker& operator=(const TabWorker&) = delete;

  void Start();
  // Whether the worker has not been told to stop.
  bool Live() const { return !stopped_.ctx.Done(); }
  // Tells the worker to stop, without waiting; what runs on it ends too.
  void Cancel() { stopped_.cancel(); }
  // Tells the worker to stop and waits until it has exited.
  Status Close(const Context& ctx);

  // Runs op on the worker under a context that ends with the caller's and
  // with the worker's; its answer, whatever type op returns.
  template <class Op>
  auto Enqueue(const Context& ctx, Op op) -> std::invoke_result_t<Op, const Context&> {
    using Answer = std::invoke_result_t<Op, const Context&>;
    // Shared: a caller that gives up leaves the operation still answering.
    auto answer = std::make_shared<std::optional<Answer>>();
    Job job{.ctx = ctx,
            .run = [op = std::move(op), answer](const Context& opCtx, std::mutex& mu) mutable {
              auto out = op(opCtx);
              std::lock_guard lock(mu);
              answer->emplace(std::move(out));
            },
            .refuse = [answer](Error why) { answer->emplace(fail(std::move(why))); }};
    std::unique_lock lock(mu_);
    if (auto queued = queue(ctx, lock, std::move(job)); !queued) return fail(std::move(queued).error());
    auto waited = ctx.Wait(lock, changed_, [&] { return answer->has_value() || !Live(); });
    // An operation that failed as the worker stopped failed because of it:
    // its caller learns the tab closed, whichever of the two woke it first.
    if (answer->has_value() && (answer->value().has_value() || Live())) return std::move(**answer);
    if (!waited) return fail(std::move(waited).error());
    return fail(ErrTabClosed());
  }

 private:
  struct Job {
    Context ctx;
    // Runs the operation and stores its answer under the lock it is given.
    std::function<void(const Context& ctx, std::mutex& mu)> run;
    // Stores a refusal as the answer; the lock is held.
    std::function<void(Error why)> refuse;
  };

  // Waits for the one place beside the running job and takes it.
  Status queue(const Context& ctx, std::unique_lock<std::mutex>& lock, Job job);
  void run();
  std::optional<Job> nextJob();

  const CancelableContext stopped_;
  std::mutex mu_;  // guards queued_, exited_ and every job's answer
  std::condition_variable changed_;
  std::optional<Job> queued_;
  bool exited_ = false;
  ContextCallback wakeOnStop_;
  std::jthread thread_;  // last: joined before the state it uses goes
};

}  // namespace ovrin::browser
