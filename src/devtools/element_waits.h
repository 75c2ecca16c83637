#pragma once

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "devtools/element.h"

namespace ovrin::devtools {

// Waits on an element's state under its page's context: each checks again
// after a pause or fails at once, as the element's wait policy says.
class ElementWaits {
 public:
  explicit ElementWaits(Element element) : element_(std::move(element)) {}

  Status WaitVisible() const;
  Status WaitEnabled() const;
  Status WaitWritable() const;
  // Visible, then until two looks an interval apart show the same shape and
  // no script has changed its attributes or its ancestors' for unrestyled: a
  // box sampled briefly misses an element that jumps now and then. The last
  // look, which the checks after stillness read.
  Result<ElementLook> WaitStable(Clock::duration interval, Clock::duration unrestyled) const;

 private:
  // Evaluates a check until it holds, as the wait policy says.
  Status waitFor(std::string_view check) const;
  // Looks until the element is visible, as the wait policy says.
  Result<ElementLook> lookVisible() const;
  // The shape a look saw, or the browser's for an element of a frame.
  Result<ElementShape> shapeOf(const ElementLook& look) const;

  Element element_;
};

}  // namespace ovrin::devtools
