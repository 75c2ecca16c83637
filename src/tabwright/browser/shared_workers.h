#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "devtools/page.h"
#include "tabwright/browser/own_surface.h"
#include "tabwright/browser/policy_router.h"
#include "tabwright/policy/policy.h"

namespace ovrin::browser {

// The shared workers that documents of attached tabs may use, each on a
// session of its own whose requests the policy in force judges. A worker is
// followed until it ends or the connection goes.
class SharedWorkers {
 public:
  // What a worker is held to: the policy in force (or none) and Ovrin's own
  // surface.
  struct Enforcement {
    policy::PolicyPtr policy;
    OwnSurfacePtr ownSurface;
  };
  // Read under the set's lock, so that a reload and a new worker cannot cross.
  using InForce = std::function<Enforcement()>;

  // Judges the worker's requests from now on.
  Status Add(const devtools::Page& worker, const InForce& inForce);
  // Puts what is in force on every worker still running.
  void Reset(const InForce& inForce);
  // Lets go of every worker without a command: the connection has gone.
  void Clear();

 private:
  struct Worker {
    devtools::Page session;
    std::optional<PolicyRouter> router;
  };

  // Under mu_: a router on the worker for what is in force.
  static Result<PolicyRouter> judge(const devtools::Page& worker, const Enforcement& enforcement);

  std::mutex mu_;
  std::map<std::string, Worker> workers_;  // by session id
};

}  // namespace ovrin::browser
