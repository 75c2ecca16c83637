#pragma once

#include "app/command_line.h"
#include "base/error.h"

namespace ovrin::app {

// Runs the desktop application until it is asked to quit or its window is
// closed: the service, its shell interface and, with a display and a build
// with WebKitGTK, its window (on the calling thread, the main thread).
Status runDesktop(const Options& options);

}  // namespace ovrin::app
