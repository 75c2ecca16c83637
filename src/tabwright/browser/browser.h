#pragma once

#include <mutex>

namespace ovrin::browser {

// The one connection to the user's browser, with its tab registry and the
// policy in force. Created unconnected.
class Browser {
 public:
  Browser() = default;
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool IsConnected() const;

 private:
  mutable std::mutex mu_;
  bool connected_ = false;
};

}  // namespace ovrin::browser
