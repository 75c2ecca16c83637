/*
 * Finds the executable of a Chromium-family browser by trying a list of names and paths in order.
 * chromePath gets the list for the current system from candidates and returns the first entry that
 * findExecutable resolves, so the order of each table is the order of preference. On Windows the
 * list is built at run time from environment variables and fixed install paths; elsewhere it is a
 * fixed table.
 */
#include "tabwright/browser/chrome_path.h"

#include <array>
#include <filesystem>

#include "platform/environment.h"
#include "platform/executables.h"

namespace ovrin::browser {

namespace {

constexpr std::array<std::string_view, 3> kWindowsInstallPaths = {
    "Google\\Chrome\\Application\\chrome.exe",
    "Chromium\\Application\\chrome.exe",
    "Microsoft\\Edge\\Application\\msedge.exe",
};

constexpr std::array<std::string_view, 3> kWindowsInstallRoots = {"ProgramFiles", "ProgramFiles(x86)", "LocalAppData"};

constexpr std::array<std::string_view, 8> kMacCandidates = {
    "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
    "/Applications/Chromium.app/Contents/MacOS/Chromium",
    "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge",
    "/Applications/Google Chrome Canary.app/Contents/MacOS/Google Chrome Canary",
    "/usr/bin/google-chrome-stable",
    "/usr/bin/google-chrome",
    "/usr/bin/chromium",
    "/usr/bin/chromium-browser",
};

constexpr std::array<std::string_view, 12> kLinuxCandidates = {
    "chrome",
    "google-chrome",
    "/usr/bin/google-chrome",
    "microsoft-edge",
    "/usr/bin/microsoft-edge",
    "chromium",
    "chromium-browser",
    "google-chrome-stable",
    "/usr/bin/google-chrome-stable",
    "/usr/bin/chromium",
    "/usr/bin/chromium-browser",
    "/snap/bin/chromium",
};

// Joins as Windows does: a backslash between, nothing when the root is unset.
std::string joinWindows(std::string_view root, std::string_view path) {
  // Returning here also keeps back() below from being called on an empty string, which is
  // undefined.
  if (root.empty()) return std::string(path);
  std::string joined(root);
  // "C:\Program Files" gains a backslash, while a root such as "D:\" already ends in one and is
  // joined as it is.
  if (joined.back() != '\\' && joined.back() != '/') joined += '\\';
  return joined + std::string(path);
}

std::vector<std::string> candidates() {
  switch (platform::currentOS()) {
    case platform::OperatingSystem::Windows: {
      // The bare names are tried before the nine expanded install paths.
      std::vector<std::string> list = {"chrome", "edge"};
      auto expanded = expandWindowsExePaths([](std::string_view name) { return platform::env(name).value_or(""); });
      list.insert(list.end(), expanded.begin(), expanded.end());
      return list;
    }
    case platform::OperatingSystem::Macos:
      return {kMacCandidates.begin(), kMacCandidates.end()};
    case platform::OperatingSystem::Linux:
      break;
  }
  return {kLinuxCandidates.begin(), kLinuxCandidates.end()};
}

}  // namespace

std::vector<std::string> expandWindowsExePaths(const std::function<std::string(std::string_view)>& getenv) {
  std::vector<std::string> paths;
  for (auto path : kWindowsInstallPaths) {
    // Roots vary fastest, so Chrome is tried under all three roots before Chromium: the fourth
    // path is Chromium under ProgramFiles.
    for (auto root : kWindowsInstallRoots) paths.push_back(joinWindows(getenv(root), path));
  }
  return paths;
}

std::optional<std::string> chromePath() {
  for (const auto& candidate : candidates()) {
    if (auto found = platform::findExecutable(candidate)) return found->string();
  }
  return std::nullopt;
}

}  // namespace ovrin::browser
