/*
 * Follows the tab's out-of-process frames and carries points from a frame's document up to the
 * page. Follow ties the frame sessions to the interception, which hears of each one that comes or
 * goes; PointOnPage then climbs the parent links those sessions record.
 */
#include "tabwright/browser/tab/frames.h"

#include <fmt/format.h>

#include "base/log.h"
#include "devtools/element.h"
#include "devtools/element_actions.h"
#include "devtools/json_fields.h"

namespace ovrin::browser {

void TabFrames::Follow() {
  if (frames_) return;
  auto started = devtools::FrameSessions::Start(
      page_.Session(), {.attached = [this](const devtools::Page& session, devtools::FrameSessions::Kind kind) {
                          return interception_.FrameAttached(session, kind);
                        },
                        .detached = [this](const std::string& session) { interception_.FrameDetached(session); }});
  if (!started) {
    // frames_ stays null here, so Sessions is empty and a later Follow tries again.
    logf("tab {}: frames in other processes are not followed: {}", page_.TargetID(), started.error().Message());
    return;
  }
  frames_ = std::move(*started);
}

std::vector<devtools::Page> TabFrames::Sessions() const {
  return frames_ ? frames_->Frames() : std::vector<devtools::Page>{};
}

Result<devtools::Point> TabFrames::PointOnPage(const Context& ctx, const devtools::Page& session,
                                              devtools::Point point) const {
  std::string frame = session.TargetID();
  // Each round moves one document up, ending at the page's own target; a point already on the page
  // returns unchanged.
  while (frame != page_.TargetID()) {
    auto parent = frames_ ? frames_->ParentOf(frame) : std::nullopt;
    if (!parent) return fail(fmt::format("frame {} is no longer followed", frame));
    const auto holder = parent->WithContext(ctx);
    auto ownerNode = TRY_WRAP(holder.Call("DOM.getFrameOwner", {{"frameId", frame}}), "finding the frame's iframe");
    auto owner = TRY_WRAP(holder.ElementFromNode(static_cast<int>(devtools::numberField(ownerNode, "backendNodeId"))),
                          "finding the frame's iframe");
    // Scrolling comes before the origin is read, since it moves the iframe.
    TRY_WRAP(owner.Actions().ScrollIntoViewNoWait(), "scrolling the frame into view");
    const auto origin = TRY(owner.Actions().ContentOrigin());
    // Point (10, 20) in an iframe whose content starts at (100, 300) becomes (110, 320) in the
    // parent.
    point = {.x = point.x + origin.x, .y = point.y + origin.y};
    TRY(owner.Actions().ShownAt(point));
    frame = holder.TargetID();
  }
  return point;
}

}  // namespace ovrin::browser
