#pragma once

#include <atomic>
#include <functional>

#include "devtools/event_hub.h"

namespace ovrin::browser {

// Tells the owner when one connection ends without the program having closed
// it: the browser quit or crashed, or the socket dropped. Runs on_lost once,
// on the connection's reading thread.
class ConnectionWatch : public devtools::EventSink {
 public:
  explicit ConnectionWatch(std::function<void()> on_lost) : on_lost_(std::move(on_lost)) {}

  void on_event(const devtools::EventPtr&) override {}
  void on_closed(const Error& why) override;
  // The program is closing a connection still alive: its end is no loss.
  void closing() { reported_ = true; }

 private:
  const std::function<void()> on_lost_;
  std::atomic<bool> reported_ = false;
};

}  // namespace ovrin::browser
