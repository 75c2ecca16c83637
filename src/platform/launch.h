#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace ovrin::platform {

// Starts a program for the user (a browser, a file manager) that is theirs
// from then on: in a session of its own, not our child, outliving us.
// Returns once it has started; a program that cannot be run is an error.
Status launchDetached(const std::string& program, const std::vector<std::string>& args);

// Hands a folder or a web address to the desktop's default application for
// it (the file manager, the browser).
Status openWithDefaultApp(const std::string& target);
inline Status openFolder(const std::string& path) { return openWithDefaultApp(path); }
inline Status openURL(const std::string& url) { return openWithDefaultApp(url); }

}  // namespace ovrin::platform
