/*
 * Works out candidate data folders for the current system from environment variables or base
 * folders, without checking that they exist.
 */
#include "setup/claude_desktop_dirs.h"

#include "platform/environment.h"
#include "platform/executables.h"
#include "platform/paths.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

// Taking the lookup as a parameter lets the rules run with made-up variables on any system. With
// LOCALAPPDATA empty and APPDATA set, the result is the one classic folder; with neither, it is
// empty.
std::vector<fs::path> windowsClaudeDesktopDirs(const EnvLookup& env) {
  std::vector<fs::path> dirs;
  if (auto local = env("LOCALAPPDATA"); local && !local->empty()) {
    dirs.push_back(fs::path(*local) / "Packages" / "Claude_pzs8sxrjxfjjc" / "LocalCache" / "Roaming" / "Claude");
  }
  if (auto roaming = env("APPDATA"); roaming && !roaming->empty()) dirs.push_back(fs::path(*roaming) / "Claude");
  return dirs;
}

Result<std::vector<fs::path>> claudeDesktopDirs() {
  switch (platform::currentOS()) {
    case platform::OperatingSystem::Windows:
      return windowsClaudeDesktopDirs(platform::env);
    case platform::OperatingSystem::Macos:
      return std::vector{TRY(platform::homeDir()) / "Library" / "Application Support" / "Claude"};
    case platform::OperatingSystem::Linux:
      // Leaves the switch for the return below, which also gives the function a result should the
      // value match no case.
      break;
  }
  return std::vector{TRY(platform::configHome()) / "Claude"};
}

}  // namespace ovrin::setup
