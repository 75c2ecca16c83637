#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "base/error.h"
#include "devtools/hijack_router.h"
#include "devtools/page.h"
#include "tabwright/policy/policy.h"

namespace ovrin::browser {

// A session's requests to the policy's denied hosts, paused and judged by
// the policy, with the run thread that serves them. Letting go of one ends
// its run (without a command: the session may be gone) before joining.
class PolicyRouter {
 public:
  // Called with each request the policy blocks, on the router's task.
  using OnBlocked = std::function<void(Error)>;

  static Result<PolicyRouter> Start(const devtools::Page& session, policy::PolicyPtr policy, OnBlocked on_blocked);
  PolicyRouter(PolicyRouter&&) noexcept = default;
  PolicyRouter& operator=(PolicyRouter&&) = delete;
  ~PolicyRouter();

  // Turns interception off on the session (Fetch.disable) and ends the run.
  Status Stop();

 private:
  PolicyRouter(std::unique_ptr<devtools::HijackRouter> router, std::jthread run)
      : router_(std::move(router)), run_(std::move(run)) {}

  std::unique_ptr<devtools::HijackRouter> router_;
  std::jthread run_;
};

}  // namespace ovrin::browser
