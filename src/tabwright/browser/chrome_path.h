#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::browser {

// The executable of Chrome or a close relative, the first candidate of this
// system that resolves; none when no candidate does.
std::optional<std::string> chromePath();

// The Windows install paths joined under ProgramFiles, ProgramFiles(x86) and
// LocalAppData in turn; an unset variable leaves the relative path.
std::vector<std::string> expandWindowsExePaths(const std::function<std::string(std::string_view)>& getenv);

}  // namespace ovrin::browser
