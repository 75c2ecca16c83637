#pragma once

#include "app/command_line.h"
#include "base/error.h"

namespace ovrin::app {

// Runs the desktop application until it is asked to quit: the service, its
// shell interface and, when there is a display, its window.
Status runDesktop(const Options& options);

}  // namespace ovrin::app
