#pragma once

#include <atomic>
#include <functional>

#include "devtools/event_hub.h"

namespace ovrin::browser {

// Tells the owner when one connection ends without the program having closed
// it: the browser quit or crashed, or the socket dropped. Runs onLost once,
// on the connection's reading thread.
class ConnectionWatch : public devtools::EventSink {
 public:
  explicit ConnectionWatch(std::function<void()> onLost) : onLost_(std::move(onLost)) {}

  void OnEvent(const devtools::EventPtr&) override {}
  void OnClosed(const Error& why) override;
  // The program is closing a connection still alive: its end is no loss.
  void Closing() { reported_ = true; }

 private:
  const std::function<void()> onLost_;
  std::atomic<bool> reported_ = false;
};

}  // namespace ovrin::browser
