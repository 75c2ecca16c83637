#include "devtools/frame_sessions.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "base/log.h"
#include "devtools/json_fields.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {

namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

// Each set-up call on a new frame; the frame is held meanwhile.
constexpr Clock::duration kFrameCallLimit = 10s;

std::optional<FrameSessions::Kind> kindOf(std::string_view type) {
  if (type == "iframe") return FrameSessions::Kind::Frame;
  if (type == "service_worker") return FrameSessions::Kind::ServiceWorker;
  if (type == "worker") return FrameSessions::Kind::DedicatedWorker;
  return std::nullopt;
}

}  // namespace

// What the run thread and the sink on the reading thread share.
struct FrameSessions::Shared {
  explicit Shared(std::string pageSession) : pageSession(std::move(pageSession)) {}

  const std::string pageSession;
  std::mutex mu;  // guards everything below
  std::condition_variable queued;
  std::deque<EventPtr> events;        // attach and detach events of our sessions
  struct Attached {
    Page frame;
    Page parent;
    Kind kind;
  };
  std::map<std::string, Attached> frames;  // by session id
  bool stopped = false;
};

// Takes the attach and detach events of the page's session and of its
// frames' sessions on the reading thread, for the run thread.
struct FrameSessions::Sink : EventSink {
  explicit Sink(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}

  void OnEvent(const EventPtr& event) override {
    if (event->method != "Target.attachedToTarget" && event->method != "Target.detachedFromTarget") return;
    {
      std::lock_guard lock(shared->mu);
      if (event->sessionID != shared->pageSession && !shared->frames.contains(event->sessionID)) return;
      shared->events.push_back(event);
    }
    shared->queued.notify_one();
  }
  void OnClosed(const Error&) override { Stop(*shared); }

  static void Stop(Shared& shared) {
    {
      std::lock_guard lock(shared.mu);
      shared.stopped = true;
    }
    shared.queued.notify_all();
  }

  const std::shared_ptr<Shared> shared;
};

FrameSessions::FrameSessions(const Page& page, Hooks hooks)
    : page_(page), hooks_(std::move(hooks)), shared_(std::make_shared<Shared>(page.SessionID())) {}

Result<std::unique_ptr<FrameSessions>> FrameSessions::Start(const Page& page, Hooks hooks) {
  auto connection = TRY(page.State()->GetConnection());
  std::unique_ptr<FrameSessions> frames(new FrameSessions(page, std::move(hooks)));
  // Listening first: the frames already there are announced at once.
  frames->subscription_ = connection->Events().Add(std::make_shared<Sink>(frames->shared_));
  frames->thread_ = std::jthread([raw = frames.get()] { raw->run(); });
  TRY(frames->autoAttach(page));
  return frames;
}

FrameSessions::~FrameSessions() {
  subscription_.Reset();
  Sink::Stop(*shared_);
  if (thread_.joinable()) thread_.join();
}

std::vector<Page> FrameSessions::Frames() const {
  std::lock_guard lock(shared_->mu);
  std::vector<Page> out;
  for (const auto& [session, attached] : shared_->frames) {
    if (attached.kind == Kind::Frame && !attached.frame.AttachmentContext().Done()) out.push_back(attached.frame);
  }
  return out;
}

std::optional<Page> FrameSessions::ParentOf(std::string_view frameTarget) const {
  std::lock_guard lock(shared_->mu);
  for (const auto& [session, attached] : shared_->frames) {
    if (attached.kind == Kind::Frame && attached.frame.TargetID() == frameTarget) return attached.parent;
  }
  return std::nullopt;
}

Status FrameSessions::autoAttach(const Page& session) const {
  auto bounded = withTimeout(session.GetContext(), kFrameCallLimit);
  // No filter: the browser holds a new dedicated worker too, filtered out or
  // not, and only an attached one can be let go.
  TRY(session.WithContext(bounded.ctx)
          .Call("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}));
  return {};
}

void FrameSessions::run() {
  for (;;) {
    EventPtr event;
    {
      std::unique_lock lock(shared_->mu);
      shared_->queued.wait(lock, [&] { return !shared_->events.empty() || shared_->stopped; });
      if (shared_->stopped) return;
      event = std::move(shared_->events.front());
      shared_->events.pop_front();
    }
    if (event->method == "Target.attachedToTarget") {
      attached(*event);
    } else {
      detached(*event);
    }
  }
}

void FrameSessions::attached(const Event& event) {
  const auto& info = objectField(event.params, "targetInfo");
  auto connection = page_.State()->GetConnection();
  if (!connection) return;
  const auto kind = kindOf(stringField(info, "type"));
  if (!kind) return release(**connection, event);
  Page frame = [&] {
    std::lock_guard lock(shared_->mu);
    // A frame's session ends with its parent's.
    auto parent = shared_->frames.find(event.sessionID);
    const auto& within = parent != shared_->frames.end() ? parent->second.frame : page_;
    auto state = std::make_shared<PageState>(*connection, within.AttachmentContext(), stringField(info, "targetId"),
                                             stringField(event.params, "sessionId"), false, "");
    Page attached(state, state->attachment.ctx);
    shared_->frames.emplace(attached.SessionID(), Shared::Attached{.frame = attached, .parent = within, .kind = *kind});
    return attached;
  }();
  if (auto setUp = hooks_.attached(frame, *kind); !setUp) {
    logf("frame {}: kept from running: {}", frame.TargetID(), setUp.error().Message());
    return;
  }
  // A worker may start workers of its own.
  if (auto nested = *kind != Kind::ServiceWorker ? autoAttach(frame) : Status{}; !nested) logf("frame {}: {}", frame.TargetID(), nested.error().Message());
  auto bounded = withTimeout(frame.GetContext(), kFrameCallLimit);
  if (auto resumed = frame.WithContext(bounded.ctx).Call("Runtime.runIfWaitingForDebugger"); !resumed) {
    logf("frame {}: {}", frame.TargetID(), resumed.error().Message());
  }
}

// Anything else (a shared worker is followed by the browser's own watch):
// let it run and let it go.
void FrameSessions::release(Connection& connection, const Event& event) const {
  const auto sessionID = stringField(event.params, "sessionId");
  auto bounded = withTimeout(page_.GetContext(), kFrameCallLimit);
  (void)connection.Call(bounded.ctx, sessionID, "Runtime.runIfWaitingForDebugger", {});
  (void)connection.Call(bounded.ctx, event.sessionID, "Target.detachFromTarget", {{"sessionId", sessionID}});
}

void FrameSessions::detached(const Event& event) {
  const auto sessionID = stringField(event.params, "sessionId");
  std::optional<Page> gone;
  {
    std::lock_guard lock(shared_->mu);
    auto found = shared_->frames.find(sessionID);
    if (found == shared_->frames.end()) return;
    gone = found->second.frame;
    shared_->frames.erase(found);
  }
  gone->State()->attachment.cancel();
  hooks_.detached(sessionID);
}

}  // namespace ovrin::devtools
