#pragma once

#include "base/error.h"

namespace ovrin::app {

// The -mcp mode: the stdio bridge to the running program, with the token
// from auth.json (the program must have run once), until standard input
// closes or an interrupt or termination signal arrives.
Status runBridge();

}  // namespace ovrin::app
