#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace ovrin::platform {

// Starts a program for the user (a browser, a file manager) that is theirs
// from then on: in a session of its own, not our child, outliving us.
// Returns once it has started; a program that cannot be run is an error.
Status launch_detached(const std::string& program, const std::vector<std::string>& args);

// Hands a folder or a web address to the desktop's default application for
// it (the file manager, the browser).
Status open_with_default_app(const std::string& target);
inline Status open_folder(const std::string& path) { return open_with_default_app(path); }
inline Status open_url(const std::string& url) { return open_with_default_app(url); }

}  // namespace ovrin::platform
