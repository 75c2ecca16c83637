#pragma once

#include <memory>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "devtools/frame_sessions.h"
#include "devtools/geometry.h"
#include "tabwright/browser/tab/interception.h"
#include "tabwright/browser/tab/tab_page.h"

namespace ovrin::browser {

// The tab's frames that render in another process, each with its own
// session, kept current as they come and go; each new one is held at its
// start until the tab's interception covers it.
class TabFrames {
 public:
  TabFrames(const TabPage& page, TabInterception& interception) : page_(page), interception_(interception) {}

  // Starts following the frames, those already there included; once.
  void Follow();
  std::vector<devtools::Page> Sessions() const;
  // A point of a document on session (the page's or a frame's) as the tab's
  // page sees it, once every iframe on the way up has been scrolled into
  // view and shows the point: CoveredError or InvisibleShapeError when one
  // does not.
  Result<devtools::Point> PointOnPage(const Context& ctx, const devtools::Page& session, devtools::Point point) const;

 private:
  const TabPage& page_;
  TabInterception& interception_;
  std::unique_ptr<devtools::FrameSessions> frames_;  // null until followed, or when the browser refused
};

}  // namespace ovrin::browser
