#pragma once

#include <filesystem>

#include "base/error.h"

namespace ovrin::platform {

// The program's data directory: $OVRIN_HOME when set, else the platform's
// per-user application data folder ("Ovrin" in $XDG_DATA_HOME, by default
// ~/.local/share/Ovrin).
Result<std::filesystem::path> dataDir();

// The user's configuration folder: $XDG_CONFIG_HOME, by default ~/.config.
Result<std::filesystem::path> configHome();

// Where the user's Chrome keeps its profiles by default: ~/.config/google-chrome
// ($XDG_CONFIG_HOME when set), or the Chromium folder when only that exists.
// Fails when the home directory cannot be determined.
Result<std::filesystem::path> defaultChromeUserDataDir();

}  // namespace ovrin::platform
