#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "base/context.h"
#include "devtools/event_wait.h"
#include "devtools/geometry.h"

namespace ovrin::devtools {

class Element;
class Keyboard;
class Mouse;
class PageNavigation;
class PageScreenshots;
struct PageState;

// Runtime.callFunctionOn of a function expression.
struct EvalOptions {
  std::string script;               // "() => 1", "function(a) { ... }"
  boost::json::array args = {};     // CallArguments: see valueArg and objectArg
  std::string thisObjectID = {};  // the receiver; empty means the page's window
  bool byValue = false;
  bool awaitPromise = false;
  bool userGesture = false;
};

boost::json::object valueArg(boost::json::value value);
boost::json::object objectArg(std::string_view objectID);

struct WindowBounds {
  std::optional<int> left, top, width, height;
  std::string state;  // normal, minimized, maximized, fullscreen
};

// One attached page target: its session, bound to a context under which
// every operation of the handle runs. Copies share the session, the cached
// window object and the input devices' state.
class Page {
 public:
  const std::string& TargetID() const;
  const std::string& SessionID() const;
  const std::string& FrameID() const;  // the main frame's id equals the target's
  const Context& GetContext() const { return ctx_; }
  // Ends when the session detaches or the target is destroyed.
  const Context& AttachmentContext() const;
  // The same page, its operations running under ctx.
  Page WithContext(Context ctx) const;

  // A command on the page's session; its result as the browser sent it.
  Result<boost::json::value> Call(std::string_view method, boost::json::object params = {}) const;
  // A command on the page's session without waiting for it; nothing happens
  // once the browser handle has gone.
  void Post(std::string_view method, boost::json::object params = {}) const;
  // A browser-level command, under the page's context.
  Result<boost::json::value> CallBrowser(std::string_view method, boost::json::object params = {}) const;
  // A wait for events of this page's session.
  Result<EventWait> WaitEvents(std::vector<EventCallback> callbacks) const;
  // A wait for browser-level events (targets created, changed, destroyed).
  Result<EventWait> WaitBrowserEvents(std::vector<EventCallback> callbacks) const;

  // The remote object the function returned (by value when asked). Retries
  // while a navigation has destroyed the window's context.
  Result<boost::json::object> Evaluate(const EvalOptions& options) const;
  // Evaluate by value, awaiting a promise; the value.
  Result<boost::json::value> Eval(std::string_view script, boost::json::array args = {}) const;

  // Navigating the page and waiting for its documents.
  PageNavigation Navigation() const;
  Status Activate() const;
  Result<WindowBounds> GetWindow() const;
  Result<std::string> HTML() const;

  // Images of the page.
  PageScreenshots Screenshots() const;

  Result<Element> ElementFromNode(int backendNodeID) const;
  Result<Element> ElementFromPoint(int x, int y) const;
  // The backend id of the node the page shows at a point of its document.
  Result<int> NodeAt(int x, int y) const;
  Result<Element> ElementFromObject(const boost::json::object& remoteObject) const;

  Mouse GetMouse() const;
  Keyboard GetKeyboard() const;

  // For the parts of the client built on pages.
  const std::shared_ptr<PageState>& State() const { return state_; }
  // Drops the cached window object after the document changed.
  void ForgetWindow() const;
  // Drops all that is cached of the document (its window object, the
  // watcher's world) after a navigation.
  void ForgetDocument() const;

 private:
  friend class Browser;
  friend class FrameSessions;
  Page(std::shared_ptr<PageState> state, Context ctx);

  std::shared_ptr<PageState> state_;
  Context ctx_;
};

}  // namespace ovrin::devtools
