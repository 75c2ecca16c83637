#include "tabwright/browser/tab/frames.h"

#include <fmt/format.h>

#include "base/log.h"
#include "devtools/element.h"
#include "devtools/element_actions.h"
#include "devtools/json_fields.h"

namespace ovrin::browser {

void TabFrames::follow() {
  if (frames_) return;
  auto started = devtools::FrameSessions::Start(
      page_.session(), {.attached = [this](const devtools::Page& session, devtools::FrameSessions::Kind kind) {
                          return interception_.frameAttached(session, kind);
                        },
                        .detached = [this](const std::string& session) { interception_.frameDetached(session); }});
  if (!started) {
    logf("tab {}: frames in other processes are not followed: {}", page_.targetID(), started.error().message());
    return;
  }
  frames_ = std::move(*started);
}

std::vector<devtools::Page> TabFrames::sessions() const {
  return frames_ ? frames_->frames() : std::vector<devtools::Page>{};
}

Result<devtools::Point> TabFrames::pointOnPage(const Context& ctx, const devtools::Page& session,
                                              devtools::Point point) const {
  std::string frame = session.target_id();
  while (frame != page_.targetID()) {
    auto parent = frames_ ? frames_->parentOf(frame) : std::nullopt;
    if (!parent) return fail(fmt::format("frame {} is no longer followed", frame));
    const auto holder = parent->WithContext(ctx);
    auto owner_node = TRY_WRAP(holder.Call("DOM.getFrameOwner", {{"frameId", frame}}), "finding the frame's iframe");
    auto owner = TRY_WRAP(holder.ElementFromNode(static_cast<int>(devtools::number_field(owner_node, "backendNodeId"))),
                          "finding the frame's iframe");
    TRY_WRAP(owner.actions().ScrollIntoViewNoWait(), "scrolling the frame into view");
    const auto origin = TRY(owner.actions().ContentOrigin());
    point = {.x = point.x + origin.x, .y = point.y + origin.y};
    TRY(owner.actions().ShownAt(point));
    frame = holder.target_id();
  }
  return point;
}

}  // namespace ovrin::browser
