#pragma once

#include <string>

#include "base/error.h"
#include "devtools/element.h"

namespace ovrin::browser {

// The element error for a failed Interactable check of the element described
// by sel: obscured (naming the blocker), not visible, no pointer events, or
// "element not interactable: %s: %w" for anything else.
Error translateInteractableErr(Error err, const std::string& sel);

// The covering element as a snapshot line would name it (button "Accept",
// or dialog); empty when it has no role worth naming or cannot be read.
std::string blockerDesc(const devtools::Element* covering);

}  // namespace ovrin::browser
