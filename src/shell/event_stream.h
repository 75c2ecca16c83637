#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "net/http_server.h"

namespace ovrin::shell {

// One Server-Sent Events message: "event: <name>\ndata: [<data>]\n\n". Fails
// for a name holding a line break and for data JSON cannot hold.
Result<std::string> sseMessage(std::string_view name, const boost::json::value& data);

// The comment sent on an idle stream, so proxies keep it and a vanished peer
// shows up as a failed write.
inline constexpr std::string_view kSSEKeepAlive = ": keep-alive\n\n";

struct EventStreamOptions {
  std::size_t queueLimit = 1024;  // events a subscriber may lag behind before it is dropped
  std::chrono::milliseconds keepAlive = std::chrono::seconds(15);
};

class EventHub;

// One open event stream. It receives every event emitted after Subscribe()
// returned, until it is dropped for falling behind or destroyed.
class EventSubscriber {
 public:
  ~EventSubscriber();
  EventSubscriber(const EventSubscriber&) = delete;
  EventSubscriber& operator=(const EventSubscriber&) = delete;

  // Sends the events to out as they come, and the keep-alive comment when
  // none came for a while, until ctx ends, a write fails or this subscriber
  // is dropped.
  void Serve(const Context& ctx, net::HTTPStream& out);

 private:
  friend class EventHub;
  struct Shared;
  explicit EventSubscriber(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  // Guarded by shared_->mu.
  std::condition_variable wake_;
  std::deque<std::shared_ptr<const std::string>> queue_;  // messages shared with the other subscribers
  bool dropped_ = false;
};

// Fans the service's events out to every subscriber without ever waiting for
// one: a subscriber too slow to keep up is dropped instead.
class EventHub {
 public:
  explicit EventHub(EventStreamOptions options = {});
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  std::shared_ptr<EventSubscriber> Subscribe();

  // Queues the event for every subscriber.
  Status Emit(std::string_view name, const boost::json::value& data);

 private:
  std::shared_ptr<EventSubscriber::Shared> shared_;
};

}  // namespace ovrin::shell
