#pragma once

#include "devtools/page.h"

namespace ovrin::devtools {

// Has Chrome draw the page while an image of it is taken. A page behind
// another tab draws nothing, and a capture of it waits seconds for a frame,
// or for good. A screencast has Chrome draw the page for it without showing
// it: the page still reads itself hidden. Its frames, of one pixel, are never
// acknowledged, so Chrome sends a couple and holds the rest. Both commands
// are posted: the session runs them in order with the captures between.
class DrawingHold {
 public:
  explicit DrawingHold(Page page);
  ~DrawingHold();
  DrawingHold(const DrawingHold&) = delete;
  DrawingHold& operator=(const DrawingHold&) = delete;

 private:
  Page page_;
};

// Has Chrome draw one frame of the page, without waiting for it. After an
// input Chrome holds the page's new tasks back until its next frame or for
// 50 ms; a page in front draws within one frame's time, one behind another
// tab never does. A capture of one pixel, under a drawing hold, draws it.
void requestFrame(const Page& page);

}  // namespace ovrin::devtools
