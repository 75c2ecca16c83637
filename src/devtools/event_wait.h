#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "base/context.h"
#include "devtools/event_hub.h"

namespace ovrin::devtools {

class Connection;

// Handles one event name; returning true ends the wait.
struct EventCallback {
  std::string method;
  std::function<bool(const boost::json::object& params)> handle;
};

// A wait for events of one session, subscribed before whatever is expected to
// cause them is sent. Subscribing enables each callback's domain unless it is
// enabled already; a domain enabled for the wait is disabled when it ends.
class EventWait {
 public:
  static Result<EventWait> Start(std::shared_ptr<Connection> connection, const Context& ctx, std::string sessionID,
                                 std::vector<EventCallback> callbacks);

  EventWait(EventWait&& other) noexcept = default;
  EventWait& operator=(EventWait&&) = delete;
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;
  ~EventWait();

  // Until a callback returns true, the context ends or the stream closes.
  // Runs once; a second run fails.
  Status Wait();
  // The same, ending with ctx instead, which may be shorter than the wait's
  // own: events since the start are handled either way.
  Status Wait(const Context& ctx);
  // Handles the events that came so far, without waiting, whatever the
  // callbacks return; a Wait may follow.
  void Poll();

 private:
  EventWait(std::shared_ptr<Connection> connection, Context ctx, std::string sessionID,
            std::vector<EventCallback> callbacks, EventStream stream);

  Status holdDomains();
  void releaseDomains();
  bool dispatch(const Event& event) const;

  std::shared_ptr<Connection> connection_;
  Context ctx_;
  std::string sessionID_;
  std::vector<EventCallback> callbacks_;
  EventStream stream_;
  std::vector<std::string> heldDomains_;
  bool waited_ = false;
};

}  // namespace ovrin::devtools
