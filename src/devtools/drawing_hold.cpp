#include "devtools/drawing_hold.h"

namespace ovrin::devtools {

DrawingHold::DrawingHold(Page page) : page_(std::move(page)) {
  page_.Post("Page.startScreencast", {{"format", "jpeg"}, {"quality", 1}, {"maxWidth", 1}, {"maxHeight", 1}});
}

DrawingHold::~DrawingHold() { page_.Post("Page.stopScreencast"); }

void requestFrame(const Page& page) {
  const DrawingHold drawing(page);
  page.Post("Page.captureScreenshot",
            {{"format", "jpeg"},
             {"quality", 1},
             {"clip", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"scale", 1}}}});
}

}  // namespace ovrin::devtools
