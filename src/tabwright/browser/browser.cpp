#include "tabwright/browser/browser.h"

namespace ovrin::browser {

bool Browser::IsConnected() const {
  std::lock_guard lock(mu_);
  return connected_;
}

}  // namespace ovrin::browser
