#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "base/context.h"
#include "devtools/connection.h"
#include "devtools/event_wait.h"
#include "devtools/page.h"
#include "devtools/transport.h"

namespace ovrin::devtools {

struct BrowserOptions {
  // Shows a pointer where the mouse is (demo mode).
  bool cursorOverlay = false;
};

// The browser end of one connection: browser-level commands and the pages
// attached through it, one per target. Attaching never changes the page's
// viewport, user agent or language.
class Browser {
 public:
  // Starts the connection over transport, then asks for target discovery
  // under ctx. The connection and its pages outlive ctx.
  static Result<std::unique_ptr<Browser>> Connect(const Context& ctx, std::unique_ptr<Transport> transport,
                                                  BrowserOptions options = {});

  // Closes the connection; pages still held fail from then on.
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // A command without a session.
  Result<boost::json::value> Call(const Context& ctx, std::string_view method, boost::json::object params = {});
  // A command on a session attached through this connection.
  Result<boost::json::value> SessionCall(const Context& ctx, std::string_view sessionID, std::string_view method,
                                         boost::json::object params = {});
  // A new tab at about:blank, attached, then navigated to url unless empty.
  Result<Page> CreatePage(const Context& ctx, std::string_view url = {});
  // The page of a target, attached on first use and cached; bound to its
  // attachment context.
  Result<Page> PageFromTarget(const Context& ctx, std::string_view targetID);
  // The page of a target already attached on session_id and held at its
  // start (one auto-attach announced), set up as PageFromTarget would, its
  // page's part sent without waiting; the session is detached when that
  // fails.
  Result<Page> AdoptPage(const Context& ctx, std::string_view targetID, std::string_view sessionID);
  // A worker's session that an auto-attach announced, as a page handle for
  // its commands; it ends when the session detaches.
  Page WorkerSession(std::string_view targetID, std::string_view sessionID);
  // Browser-level events (of no session) or all events when session_id is none.
  EventStream Events(std::optional<std::string> sessionID = std::string());
  Result<EventWait> WaitEvents(const Context& ctx, std::string sessionID, std::vector<EventCallback> callbacks);

  // Hands sink every event and the connection's end, on the reading thread.
  Subscription Watch(std::shared_ptr<EventSink> sink);
  // False once the connection has ended: the browser went away or Close ran.
  bool Alive() const { return connection_->Alive(); }

  const Context& RootContext() const { return root_; }
  Status Close();

 private:
  class Pages;
  Browser(const Context& root, std::shared_ptr<Connection> connection, BrowserOptions options);

  Result<std::shared_ptr<PageState>> attach(const Context& ctx, std::string_view targetID);
  // held: the target waits at its start (an auto-attach announced it).
  Result<std::shared_ptr<PageState>> adopt(const Context& ctx, std::string_view targetID,
                                           const std::string& sessionID, bool held);
  Result<std::shared_ptr<PageState>> enableAndPublish(const Context& ctx, const std::shared_ptr<PageState>& page,
                                                        bool held);
  Status detach(const std::string& sessionID);

  Context root_;
  std::shared_ptr<Connection> connection_;
  BrowserOptions options_;
  std::shared_ptr<Pages> pages_;
  Subscription pagesSubscription_;
};

}  // namespace ovrin::devtools
