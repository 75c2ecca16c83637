#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::shell {

// Shows the front end at address (with its #token= fragment) in a native
// window titled "Ovrin" and runs the window's loop on the calling thread,
// which must be the main thread, until the user closes the window or quit
// ends (from any thread); the window is gone when it returns. The page stays
// on address's origin: links the user follows to other sites open in the
// default browser instead. Fails at once when no window can open: the display
// cannot be reached, or this build has no window. Once per process.
Status showDesktopWindow(const std::string& address, const Context& quit);

}  // namespace ovrin::shell
