#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace ovrin::platform {

// Starts a program for the user (a browser, a file manager) that is theirs
// from then on: in a session of its own, not our child, outliving us.
// Returns once it has started; a program that cannot be run is an error.
Status launch_detached(const std::string& program, const std::vector<std::string>& args);

// Opens a folder in the system's file manager.
Status open_folder(const std::string& path);

}  // namespace ovrin::platform
