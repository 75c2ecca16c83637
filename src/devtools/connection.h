#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "base/context.h"
#include "devtools/enabled_domains.h"
#include "devtools/event_hub.h"
#include "devtools/transport.h"

namespace ovrin::devtools {

// One DevTools protocol connection: numbered calls matched to their replies,
// and the event stream, over one transport. Never repaired: once reading
// fails, every pending and later call fails.
class Connection {
 public:
  static constexpr Clock::duration kDefaultSendGrace = std::chrono::seconds(1);

  // Takes the transport and starts reading; replies and events are handled
  // on the transport's reading thread.
  static std::shared_ptr<Connection> Start(std::unique_ptr<Transport> transport,
                                           Clock::duration sendGrace = kDefaultSendGrace);

  // Closes the transport and waits for its thread.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends method with params on the session (none when empty) and waits for
  // the reply's result, a ProtocolError, the connection's failure or the
  // context's end. A send still stuck a send grace after the context ended
  // closes the transport, so it cannot hold up later calls. The result sits
  // in a pool of its own that copies share; copy it into other storage,
  // json::value(v, {}), before several threads work on it.
  Result<boost::json::value> Call(const Context& ctx, std::string_view sessionID, std::string_view method,
                                  boost::json::object params = {});
  // Sends a command without waiting: its reply is dropped. For callers that
  // must not block, such as event sinks on the reading thread.
  void Post(std::string_view sessionID, std::string_view method, boost::json::object params = {});

  EventHub& Events() { return events_; }
  // False once reading has stopped, for whatever reason.
  bool Alive();
  EnabledDomains& Domains() { return domains_; }

  Status Close();

 private:
  struct PendingCall;
  class PendingEntry;

  Connection(std::unique_ptr<Transport> transport, Clock::duration sendGrace);

  Result<boost::json::value> awaitReply(const Context& ctx, PendingCall& pending);
  void onMessage(std::string text);
  void onOversized(const OversizedMessage& dropped);
  void onEnd(const Error& why);
  void deliverReply(std::int64_t id, Result<boost::json::value> reply);
  void failPending(const Error& why);

  const Clock::duration sendGrace_;
  std::atomic<std::int64_t> lastID_ = 0;
  EventHub events_;
  EnabledDomains domains_;

  std::mutex mu_;  // guards pending_ and dead_
  std::unordered_map<std::int64_t, std::shared_ptr<PendingCall>> pending_;
  std::optional<Error> dead_;  // why reading stopped

  // Last: destroyed first, which stops its thread before the state it feeds goes.
  std::unique_ptr<Transport> transport_;
};

}  // namespace ovrin::devtools
