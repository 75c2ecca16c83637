#include "tabwright/browser/tab/interception.h"

#include <utility>

namespace ovrin::browser {

void TabInterception::ensureHijacked() {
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
