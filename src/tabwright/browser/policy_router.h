#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "base/error.h"
#include "devtools/handshake_block.h"
#include "devtools/hijack_router.h"
#include "devtools/page.h"
#include "tabwright/browser/own_surface.h"
#include "tabwright/policy/policy.h"

namespace ovrin::browser {

// The rule a request to Ovrin's own pages or files is blocked by.
inline constexpr std::string_view kOwnPagesRule = "Ovrin's own pages are not for agents";

// A session's enforcement: its requests to Ovrin's own ports and files and
// to the policy's denied hosts paused and judged, own ones blocked first
// whatever the policy says; its WebSocket handshakes held to the same by
// HandshakeRules; with the run thread that serves the paused requests.
// Letting go of one ends its run (without a command: the session may be
// gone) before joining.
class PolicyRouter {
 public:
  // Called with each request blocked, on the router's task or the
  // connection's reading thread: it must return quickly.
  using OnBlocked = std::function<void(Error)>;
  // What the session is: a dedicated worker's requests are its page's, only
  // its WebSockets are its own; a service worker held at its start answers
  // nothing on its network domain until it runs, nor does a page held at
  // its start that was opened without an opener; a shared worker, which
  // outlives policy reloads, keeps the interception it started with, so
  // every request of it is paused from the start and judged by the router
  // of the moment.
  enum class Covers { RequestsAndHandshakes, HeldPage, ServiceWorker, Handshakes, EveryRequest };

  // policy may be null: the own surface is kept from agents all the same.
  static Result<PolicyRouter> Start(const devtools::Page& session, policy::PolicyPtr policy, OwnSurfacePtr own,
                                    OnBlocked onBlocked, Covers covers = Covers::RequestsAndHandshakes);
  PolicyRouter(PolicyRouter&&) noexcept = default;
  PolicyRouter& operator=(PolicyRouter&&) = delete;
  ~PolicyRouter();

  // Turns interception off on the session and ends the run.
  Status Stop();

 private:
  PolicyRouter(std::unique_ptr<devtools::HandshakeBlock> handshakes, std::unique_ptr<devtools::HijackRouter> router,
               std::jthread run)
      : handshakes_(std::move(handshakes)), router_(std::move(router)), run_(std::move(run)) {}

  std::unique_ptr<devtools::HandshakeBlock> handshakes_;  // null when no handshake is ever blocked, or the browser cannot
  std::unique_ptr<devtools::HijackRouter> router_;        // null when nothing is paused
  std::jthread run_;
};

}  // namespace ovrin::browser
