#pragma once

#include <optional>

#include <boost/json/value.hpp>

#include "devtools/geometry.h"

namespace ovrin::devtools {

// What the checks before an input need to know of an element, read in the
// page in one call and so all at one moment, where each was a command of
// its own.
struct ElementLook {
  bool visible = false;            // displayed, not hidden, with a box
  bool disabled = false;
  bool noPointerEvents = false;  // its pointer-events is none
  // Wholly inside the viewport and every box around it that clips, so that
  // scrolling it into view would not move it.
  bool inView = false;
  // Its border boxes in the page's viewport, and the page's scroll offset:
  // only for an element of the page's own document, whose coordinates are
  // the page's. The browser places an element of a frame.
  std::optional<ElementShape> shape;
  Point scroll;

  // From the look's value in the page; a value of another form reads as an
  // element not shown.
  static ElementLook FromValue(const boost::json::value& value);
};

}  // namespace ovrin::devtools
