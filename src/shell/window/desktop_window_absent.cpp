#include "shell/window/desktop_window.h"

namespace ovrin::shell {

// Built without WebKitGTK: the program runs as with -headless.
Status showDesktopWindow(const std::string&, const Context&) {
  return fail("this build has no WebKitGTK 4.1 for the window");
}

}  // namespace ovrin::shell
