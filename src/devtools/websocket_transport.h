#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "devtools/transport.h"

namespace ovrin::devtools {

struct WebSocketOptions {
  // Sent with the opening handshake, besides the ones WebSocket needs.
  std::vector<std::pair<std::string, std::string>> headers = {};
  // A larger incoming message is read and dropped, reported on its own; the
  // connection goes on.
  std::size_t maxMessageBytes = 256 * 1024 * 1024;
  // A write that has not finished by then closes the connection.
  Clock::duration sendLimit = std::chrono::seconds(10);
  Clock::duration pingInterval = std::chrono::seconds(20);
  // No pong within this after a ping closes the connection.
  Clock::duration pongWait = std::chrono::seconds(10);
  // Bounds the opening handshake even when the caller's context has no deadline.
  Clock::duration handshakeLimit = std::chrono::seconds(30);
};

// A WebSocket client connection to the browser's DevTools endpoint, kept
// alive with pings once started. Every socket operation runs on the
// transport's own thread, which is also the one that reads.
class WebSocketTransport final : public Transport {
 public:
  // Opens a connection to a ws:// URL. The context bounds only the handshake;
  // the connection outlives it.
  static Result<std::unique_ptr<WebSocketTransport>> Dial(const Context& ctx, std::string_view url,
                                                         WebSocketOptions options = {});

  ~WebSocketTransport() override;
  WebSocketTransport(const WebSocketTransport&) = delete;
  WebSocketTransport& operator=(const WebSocketTransport&) = delete;

  void Start(OnMessage onMessage, OnOversized onOversized, OnEnd onEnd) override;
  void Send(std::string message, SendDone done) override;
  // Closes the socket without the closing handshake. Harmless when closed.
  // Destruction joins the transport's thread: never from its callbacks.
  Status Close() override;

 private:
  struct Impl;
  explicit WebSocketTransport(WebSocketOptions options);

  std::unique_ptr<Impl> impl_;
};

}  // namespace ovrin::devtools
