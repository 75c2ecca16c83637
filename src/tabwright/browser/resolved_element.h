#pragma once

#include <string>

#include "devtools/element.h"

namespace ovrin::browser {

// The live element behind an element id, with the role and name its
// snapshot line shows.
struct Element {
  devtools::Element el;  // fails at once rather than polling for the element
  std::string Role;
  std::string Name;  // as the browser gives it, not normalized
};

}  // namespace ovrin::browser
