#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace ovrin::devtools {

// Marks failures of the wire under the protocol: the network, the end of the
// stream, a closed or timed-out connection, a message past the size limit.
// After one of them the connection is gone for good.
struct TransportError : NetworkError {
  using NetworkError::NetworkError;
};

// Carries whole text messages to and from the browser. Sends may come from
// any thread; the transport's own thread reads and hands messages over.
class Transport {
 public:
  using SendDone = std::function<void(Status)>;
  using OnMessage = std::function<void(std::string message)>;
  using OnEnd = std::function<void(const Error& why)>;

  virtual ~Transport() = default;

  // Starts reading, once, without a time limit: on_message gets each whole
  // message in order, then on_end why reading stopped. Both run on the
  // transport's reading thread, so they must not wait for the browser.
  virtual void start(OnMessage on_message, OnEnd on_end) = 0;
  // Starts writing one message; done runs once with the outcome, on a thread
  // of the transport's, possibly before send returns.
  virtual void send(std::string message, SendDone done) = 0;
  // Drops the connection at once; pending and later operations fail.
  virtual Status close() = 0;
};

}  // namespace ovrin::devtools
