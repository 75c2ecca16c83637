/*
 * Watches a browser for newly opened pages and shared workers, and asks a hook what to do with
 * each. Start subscribes, launches a thread and then turns on auto-attach, which pauses new
 * targets until they are resumed. The thread in run passes each paused target to decide, which
 * holds it, resumes and keeps it, or resumes and detaches from it. The hook runs on that thread,
 * so a slow one delays the targets behind it.
 */
#include "devtools/opened_targets.h"

#include <chrono>

#include "base/log.h"
#include "devtools/json_fields.h"

namespace ovrin::devtools {

namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

// Each call about one target; a held target waits meanwhile.
constexpr Clock::duration kTargetCallLimit = 10s;

// The type is checked first because get_bool requires a boolean; a missing field reads as not
// waiting.
bool isWaiting(const Event& attached) {
  const auto& waiting = field(attached.params, "waitingForDebugger");
  return waiting.is_bool() && waiting.get_bool();
}

}  // namespace

OpenedTargets::OpenedTargets(Browser& browser, Hook hook)
    : browser_(browser), hook_(std::move(hook)), events_(browser.Events()) {}

Result<std::unique_ptr<OpenedTargets>> OpenedTargets::Start(const Context& ctx, Browser& browser, Hook hook) {
  // Listening first: the targets already there are announced at once.
  std::unique_ptr<OpenedTargets> opened(new OpenedTargets(browser, std::move(hook)));
  // The raw pointer stays good because the object lives on the heap and its destructor joins the
  // thread. The context is captured by value, so the thread has its own.
  opened->thread_ = std::jthread([raw = opened.get(), root = browser.root_context()] { raw->run(root); });
  // The last filter entry names no type and so excludes everything the first two did not match. If
  // the call fails, opened is destroyed on return, which ends the thread.
  TRY(browser.Call(ctx, "Target.setAutoAttach",
                   {{"autoAttach", true},
                    {"waitForDebuggerOnStart", true},
                    {"flatten", true},
                    {"filter", json::array{{{"type", "page"}}, {{"type", "shared_worker"}}, {{"exclude", true}}}}}));
  return opened;
}

OpenedTargets::~OpenedTargets() {
  // Closing the stream makes next return nothing, so run ends; joining first could wait forever.
  events_.close();
  if (thread_.joinable()) thread_.join();
}

void OpenedTargets::run(const Context& ctx) {
  for (;;) {
    auto event = events_.next(ctx);
    if (!event) return;
    // Only a new target waits: the others are our own attaches, or the tabs
    // that were there when the watch began.
    if ((*event)->method == "Target.attachedToTarget" && isWaiting(**event)) {
      decide(ctx, **event);
    }
  }
}

void OpenedTargets::decide(const Context& ctx, const Event& event) {
  const auto& info = object_field(event.params, "targetInfo");
  Opened opened{.target_id = string_field(info, "targetId"),
                .type = string_field(info, "type"),
                .url = string_field(info, "url"),
                .opener_id = string_field(info, "openerId"),
                .session_id = string_field(event.params, "sessionId")};
  const auto decision = hook_(opened);
  // A held target is neither resumed nor detached, so it stays paused with its session open.
  if (decision == Decision::hold) return;
  // One limit covers both calls: if resuming takes 4 seconds, detaching has 6 left.
  auto bounded = with_timeout(ctx, kTargetCallLimit);
  if (auto resumed = browser_.SessionCall(bounded.ctx, opened.session_id, "Runtime.runIfWaitingForDebugger");
      !resumed) {
    // A failed resume is only logged, and a target that is not adopted is still detached below.
    logf("target {}: {}", opened.target_id, resumed.error().message());
  }
  if (decision == Decision::adopt) return;
  if (auto let_go = browser_.Call(bounded.ctx, "Target.detachFromTarget", {{"sessionId", opened.session_id}});
      !let_go) {
    logf("target {}: {}", opened.target_id, let_go.error().message());
  }
}

}  // namespace ovrin::devtools
