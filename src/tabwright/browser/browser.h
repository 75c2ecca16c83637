#pragma once

#include <mutex>

#include "tabwright/policy/policy.h"

namespace ovrin::browser {

// The one connection to the user's browser, with its tab registry and the
// policy in force. Created unconnected.
class Browser {
 public:
  Browser() = default;
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool IsConnected() const;

  // The merged policy in force; null when none is set.
  policy::PolicyPtr Policy() const;
  Browser& WithPolicy(policy::PolicyPtr policy);

 private:
  mutable std::mutex mu_;
  bool connected_ = false;
  policy::PolicyPtr policy_;
};

}  // namespace ovrin::browser
