/*
 * Works out where Claude Desktop may keep its data on the current system. Windows can yield none,
 * one or two folders, depending on the environment; the other systems yield exactly one. Existence
 * is not checked here.
 */
#include "setup/claude_desktop_dirs.h"

#include "platform/environment.h"
#include "platform/executables.h"
#include "platform/paths.h"

namespace ovrin::setup {

namespace fs = std::filesystem;

std::vector<fs::path> windowsClaudeDesktopDirs(const EnvLookup& env) {
  std::vector<fs::path> dirs;
  if (auto local = env("LOCALAPPDATA"); local && !local->empty()) {
    dirs.push_back(fs::path(*local) / "Packages" / "Claude_pzs8sxrjxfjjc" / "LocalCache" / "Roaming" / "Claude");
  }
  if (auto roaming = env("APPDATA"); roaming && !roaming->empty()) dirs.push_back(fs::path(*roaming) / "Claude");
  // With both variables unset or empty this is an empty list, not an error.
  return dirs;
}

Result<std::vector<fs::path>> claudeDesktopDirs() {
  switch (platform::current_os()) {
    case platform::OperatingSystem::windows:
      return windowsClaudeDesktopDirs(platform::env);
    case platform::OperatingSystem::macos:
      return std::vector{TRY(platform::home_dir()) / "Library" / "Application Support" / "Claude"};
    case platform::OperatingSystem::linux:
      // Leaves the switch for the config_home() return below.
      break;
  }
  return std::vector{TRY(platform::config_home()) / "Claude"};
}

}  // namespace ovrin::setup
