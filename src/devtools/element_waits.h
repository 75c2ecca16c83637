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
  // Visible, then until two shapes an interval apart are the same and no
  // script has changed its attributes or its ancestors' for unrestyled: a
  // box sampled briefly misses an element that jumps now and then.
  Status WaitStable(Clock::duration interval, Clock::duration unrestyled) const;

 private:
  // Evaluates a check until it holds, as the wait policy says.
  Status waitFor(std::string_view check) const;

  Element element_;
};

}  // namespace ovrin::devtools
