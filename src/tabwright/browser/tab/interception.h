#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::browser {

// Where a tab's network policy enforcement lives: the readiness of its
// request interception, and the slot through which a request blocked during
// an operation becomes that operation's error.
class TabInterception {
 public:
  // The first set-up marks the tab ready; every other user of the tab waits
  // for that before acting on it.
  void ensureHijacked();
  Status waitHijackReady(const Context& ctx);

  void setPolicyErr(Error err);
  void clearPolicyErr();
  std::optional<Error> takePolicyErr();

 private:
  std::mutex policy_mu_;
  std::optional<Error> policy_err_;

  std::mutex ready_mu_;
  std::condition_variable ready_changed_;
  bool hijack_ready_ = false;
};

}  // namespace ovrin::browser
