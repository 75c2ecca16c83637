#include "tabwright/browser/browser.h"

namespace ovrin::browser {

bool Browser::IsConnected() const {
  std::lock_guard lock(mu_);
  return connected_;
}

policy::PolicyPtr Browser::Policy() const {
  std::lock_guard lock(mu_);
  return policy_;
}

Browser& Browser::WithPolicy(policy::PolicyPtr policy) {
  std::lock_guard lock(mu_);
  policy_ = std::move(policy);
  return *this;
}

}  // namespace ovrin::browser
