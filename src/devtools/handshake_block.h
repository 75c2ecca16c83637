#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "devtools/event_hub.h"
#include "devtools/page.h"

namespace ovrin::devtools {

// One entry of a session's WebSocket handshake rules: a URL pattern in the
// URLPattern constructor syntax, and whether a handshake it matches fails.
struct HandshakeRule {
  std::string urlPattern;
  bool block = true;
};

// Fetch interception never sees a WebSocket handshake, so handshakes are
// kept in by the browser's network emulation instead: a handshake matching
// a blocking rule fails as if the machine were offline, before it leaves
// the browser, whatever the page's scripts do. The first rule that matches
// decides. Every WebSocket the session's documents or workers create is
// reported, blocked or not.
class HandshakeBlock {
 public:
  // Called with the WebSocket's URL on the connection's reading thread: it
  // must return quickly. Never called once the block is destroyed.
  using OnCreated = std::function<void(const std::string& url)>;

  // A session that answers nothing while its target is held at its start
  // (a service worker's) gets its network domain on without waiting for it.
  static Result<std::unique_ptr<HandshakeBlock>> Start(const Page& session, const std::vector<HandshakeRule>& rules,
                                                       OnCreated onCreated, bool answersWhileHeld);
  ~HandshakeBlock();
  HandshakeBlock(const HandshakeBlock&) = delete;
  HandshakeBlock& operator=(const HandshakeBlock&) = delete;

  // Lifts the rules and turns the session's network events off.
  Status Stop();

 private:
  struct Sink;
  HandshakeBlock(const Page& session, std::shared_ptr<Sink> sink, Subscription subscription);

  const Page session_;
  std::shared_ptr<Sink> sink_;
  Subscription subscription_;
};

}  // namespace ovrin::devtools
