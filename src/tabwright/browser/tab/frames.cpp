#include "tabwright/browser/tab/frames.h"

#include "base/log.h"

namespace ovrin::browser {

void TabFrames::follow() {
  if (frames_) return;
  auto started = devtools::FrameSessions::Start(
      page_.session(), {.attached = [this](const devtools::Page& frame) { return interception_.frameAttached(frame); },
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

}  // namespace ovrin::browser
