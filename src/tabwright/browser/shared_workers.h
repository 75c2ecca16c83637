#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "devtools/page.h"
#include "tabwright/browser/policy_router.h"
#include "tabwright/policy/policy.h"

namespace ovrin::browser {

// The shared workers that documents of attached tabs may use, each on a
// session of its own whose requests the policy in force judges. A worker is
// followed until it ends or the connection goes.
class SharedWorkers {
 public:
  // The policy in force, read under the set's lock so that a reload and a
  // new worker cannot cross.
  using PolicyInForce = std::function<policy::PolicyPtr()>;

  // Judges the worker's requests from now on; no policy with network rules,
  // nothing to judge yet.
  Status add(const devtools::Page& worker, const PolicyInForce& policy_in_force);
  // Puts the policy in force (or none) on every worker still running.
  void reset(const PolicyInForce& policy_in_force);
  // Lets go of every worker without a command: the connection has gone.
  void clear();

 private:
  struct Worker {
    devtools::Page session;
    std::optional<PolicyRouter> router;
  };

  // Under mu_: a router for policy on the worker, unless it has no network rules.
  static Result<std::optional<PolicyRouter>> judge(const devtools::Page& worker, const policy::PolicyPtr& policy);

  std::mutex mu_;
  std::map<std::string, Worker> workers_;  // by session id
};

}  // namespace ovrin::browser
