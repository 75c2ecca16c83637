#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/error.h"

namespace ovrin::devtools {

// Marks failures of the wire under the protocol: the network, the end of the
// stream, a closed or timed-out connection. After one of them the connection
// is gone for good.
struct TransportError : NetworkError {
  using NetworkError::NetworkError;
};

// The browser answered the opening handshake with something other than an
// upgrade; status is its HTTP status.
struct HandshakeDeclined : ErrorKind {
  explicit HandshakeDeclined(int httpStatus) : status(httpStatus) {}
  int status;
};

// A message past the transport's size limit, dropped whole while the
// connection goes on: its first bytes tell whom it was for.
struct OversizedMessage {
  std::string head;        // the first bytes, at most kOversizedHeadBytes
  std::size_t size = 0;    // the whole message's size
  std::size_t limit = 0;   // the limit it passed
};
inline constexpr std::size_t kOversizedHeadBytes = 256;

// Carries whole text messages to and from the browser. Sends may come from
// any thread; the transport's own thread reads and hands messages over.
class Transport {
 public:
  using SendDone = std::function<void(Status)>;
  using OnMessage = std::function<void(std::string message)>;
  using OnOversized = std::function<void(OversizedMessage dropped)>;
  using OnEnd = std::function<void(const Error& why)>;

  virtual ~Transport() = default;

  // Starts reading, once, without a time limit: onMessage gets each whole
  // message in order, onOversized each message dropped for its size, then
  // onEnd why reading stopped. All run on the transport's reading thread, so
  // they must not wait for the browser.
  virtual void Start(OnMessage onMessage, OnOversized onOversized, OnEnd onEnd) = 0;
  // Starts writing one message; done runs once with the outcome, on a thread
  // of the transport's, possibly before send returns.
  virtual void Send(std::string message, SendDone done) = 0;
  // Drops the connection at once; pending and later operations fail.
  virtual Status Close() = 0;
};

}  // namespace ovrin::devtools
