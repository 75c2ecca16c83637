#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::devtools {

struct Event {
  std::string sessionID;  // empty for browser-level events
  std::string method;
  boost::json::value params;
};
using EventPtr = std::shared_ptr<const Event>;

// Receives events on the connection's reading thread: it must return quickly
// and must not wait for the browser.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void OnEvent(const EventPtr& event) = 0;
  // The stream has ended for good; called once.
  virtual void OnClosed(const Error& why) = 0;
};

// Keeps a sink registered with its hub until destroyed or reset.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  void Reset();

 private:
  friend class EventHub;
  struct Registry;
  Subscription(std::weak_ptr<Registry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}

  std::weak_ptr<Registry> registry_;
  std::uint64_t id_ = 0;
};

// Hands every event to every sink registered at the time.
class EventHub {
 public:
  EventHub();

  // A hub that has closed calls the sink's OnClosed at once.
  Subscription Add(std::shared_ptr<EventSink> sink);
  void Publish(const EventPtr& event);
  // Later publishing does nothing.
  void Close(const Error& why);

 private:
  std::shared_ptr<Subscription::Registry> registry_;
};

// Queues the events of one session (or of all) from the moment it opens, for
// a consumer that takes them one at a time.
class EventStream {
 public:
  static EventStream Open(EventHub& hub, std::optional<std::string> sessionID = std::nullopt);

  // The next event; the hub's closing error once the queue is drained; or the
  // context's error.
  Result<EventPtr> Next(const Context& ctx);
  // The next event already queued, without waiting; none when there is none.
  EventPtr Poll();
  // Stops queuing and drops what is queued; next() then fails as after the
  // hub's closing. Safe while another thread waits in next().
  void Close();

 private:
  struct Queue;
  EventStream(std::shared_ptr<Queue> queue, Subscription subscription);

  std::shared_ptr<Queue> queue_;
  Subscription subscription_;
};

}  // namespace ovrin::devtools
