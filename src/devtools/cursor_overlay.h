#pragma once

#include <string_view>

#include "devtools/geometry.h"
#include "devtools/page.h"

namespace ovrin::devtools {

// Moves the demo pointer named id to the mouse position, creating it first.
// Best effort: bounded to 1 s, failures ignored.
void showCursor(const Page& page, std::string_view id, Point at);

}  // namespace ovrin::devtools
