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
  opened->thread_ = std::jthread([raw = opened.get(), root = browser.RootContext()] { raw->run(root); });
  TRY(browser.Call(ctx, "Target.setAutoAttach",
                   {{"autoAttach", true},
                    {"waitForDebuggerOnStart", true},
                    {"flatten", true},
                    {"filter", json::array{{{"type", "page"}}, {{"type", "shared_worker"}}, {{"exclude", true}}}}}));
  return opened;
}

OpenedTargets::~OpenedTargets() {
  events_.Close();
  if (thread_.joinable()) thread_.join();
}

void OpenedTargets::run(const Context& ctx) {
  for (;;) {
    auto event = events_.Next(ctx);
    if (!event) return;
    // Only a new target waits: the others are our own attaches, or the tabs
    // that were there when the watch began.
    if ((*event)->method == "Target.attachedToTarget" && isWaiting(**event)) {
      decide(ctx, **event);
    }
  }
}

void OpenedTargets::decide(const Context& ctx, const Event& event) {
  const auto& info = objectField(event.params, "targetInfo");
  Opened opened{.targetID = stringField(info, "targetId"),
                .type = stringField(info, "type"),
                .url = stringField(info, "url"),
                .openerID = stringField(info, "openerId"),
                .sessionID = stringField(event.params, "sessionId")};
  const auto decision = hook_(opened);
  if (decision == Decision::Hold) return;
  auto bounded = withTimeout(ctx, kTargetCallLimit);
  if (auto resumed = browser_.SessionCall(bounded.ctx, opened.sessionID, "Runtime.runIfWaitingForDebugger");
      !resumed) {
    logf("target {}: {}", opened.targetID, resumed.error().Message());
  }
  if (decision == Decision::Adopt) return;
  if (auto letGo = browser_.Call(bounded.ctx, "Target.detachFromTarget", {{"sessionId", opened.sessionID}});
      !letGo) {
    logf("target {}: {}", opened.targetID, letGo.error().Message());
  }
}

}  // namespace ovrin::devtools
