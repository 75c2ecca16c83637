/*
 * Counts free slots under a mutex; each successful Take needs one later GiveBack.
 */
#include "tabwright/mcp/worker_slots.h"

namespace ovrin::mcp {

Status WorkerSlots::Take(const Context& ctx) {
  std::unique_lock lock(mu_);
  // A failed wait returns before the decrement, so no slot is lost.
  TRY(ctx.Wait(lock, changed_, [&] { return free_ > 0; }));
  --free_;
  return {};
}

void WorkerSlots::GiveBack() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  changed_.notify_one();
}

}  // namespace ovrin::mcp
