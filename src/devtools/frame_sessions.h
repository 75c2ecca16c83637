#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "devtools/connection.h"
#include "devtools/event_hub.h"
#include "devtools/page.h"

namespace ovrin::devtools {

// The frames of a page that render in another process, each attached with a
// session of its own as it appears (auto-attach, flattened), and the frames
// nested in them likewise; also the service workers that serve them, whose
// requests go out on their own sessions, and the dedicated workers of them
// all, nested ones included. A new one is held by the browser until its
// set-up has run, so nothing of it goes out before that; the set stays
// current as they come and go.
class FrameSessions {
 public:
  enum class Kind { Frame, ServiceWorker, DedicatedWorker };
  struct Hooks {
    // On the run thread, before the frame or worker runs. A failure keeps it
    // held: whatever the set-up was for never lapses.
    std::function<Status(const Page& session, Kind kind)> attached;
    std::function<void(const std::string& sessionID)> detached;
  };

  // Turns auto-attach on for the page, frames already there included.
  static Result<std::unique_ptr<FrameSessions>> Start(const Page& page, Hooks hooks);
  // Stops the run thread and forgets the frames; the browser keeps them
  // attached until the page's session goes.
  ~FrameSessions();
  FrameSessions(const FrameSessions&) = delete;
  FrameSessions& operator=(const FrameSessions&) = delete;

  // The frames attached now, nested ones included; no workers.
  std::vector<Page> Frames() const;
  // The session of the document that holds a frame: the page's or another
  // frame's; none for a frame not followed.
  std::optional<Page> ParentOf(std::string_view frameTarget) const;

 private:
  struct Shared;
  struct Sink;

  FrameSessions(const Page& page, Hooks hooks);
  void run();
  void attached(const Event& event);
  void release(Connection& connection, const Event& event) const;
  void detached(const Event& event);
  Status autoAttach(const Page& session) const;

  const Page page_;
  const Hooks hooks_;
  const std::shared_ptr<Shared> shared_;  // also the sink's, which may outlive us by one event
  Subscription subscription_;
  std::jthread thread_;  // last: stops before the rest goes
};

}  // namespace ovrin::devtools
