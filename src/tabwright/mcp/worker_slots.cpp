#include "tabwright/mcp/worker_slots.h"

namespace ovrin::mcp {

Status WorkerSlots::take(const Context& ctx) {
  std::unique_lock lock(mu_);
  TRY(ctx.wait(lock, changed_, [&] { return free_ > 0; }));
  --free_;
  return {};
}

void WorkerSlots::give_back() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  changed_.notify_one();
}

}  // namespace ovrin::mcp
