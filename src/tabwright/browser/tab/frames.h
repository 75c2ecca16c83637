#pragma once

#include <memory>
#include <vector>

#include "devtools/frame_sessions.h"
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
  void follow();
  std::vector<devtools::Page> sessions() const;

 private:
  const TabPage& page_;
  TabInterception& interception_;
  std::unique_ptr<devtools::FrameSessions> frames_;  // null until followed, or when the browser refused
};

}  // namespace ovrin::browser
