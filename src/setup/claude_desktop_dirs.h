#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ovrin::setup {

// An environment variable's value; none when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The folders where Claude Desktop may keep its data on Windows, in the order
// they are examined: the store installation's under LOCALAPPDATA, then the
// classic one under APPDATA, each only when its variable is set and not
// empty.
std::vector<std::filesystem::path> windowsClaudeDesktopDirs(const EnvLookup& env);

// The same for the system we run on (on Linux $XDG_CONFIG_HOME/Claude, by
// default ~/.config/Claude).
Result<std::vector<std::filesystem::path>> claudeDesktopDirs();

}  // namespace ovrin::setup
