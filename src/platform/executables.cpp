#include "platform/executables.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "platform/environment.h"

namespace ovrin::platform {

namespace fs = std::filesystem;

namespace {

bool isExecutableFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

OperatingSystem currentOS() {
#if defined(_WIN32)
  return OperatingSystem::windows;
#elif defined(__APPLE__)
  return OperatingSystem::macos;
#else
  return OperatingSystem::Linux;
#endif
}

std::optional<fs::path> findExecutable(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    if (isExecutableFile(fs::path(name))) return fs::path(name);
    return std::nullopt;
  }
  std::string search = env("PATH").value_or("");
  std::string_view rest = search;
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty PATH entry means the current folder, as the shell reads it.
    fs::path candidate = (dir.empty() ? fs::path(".") : fs::path(dir)) / name;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

namespace {

Result<fs::path> readExecutableLink() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(fmt::format("finding this program's executable: {}", ec.message()));
  return path;
}

// Read as the program starts: once an update has renamed the new build over
// the file, the link reads "<path> (deleted)".
const Result<fs::path> kGExecutableAtStart = readExecutableLink();

}  // namespace

Result<fs::path> currentExecutable() { return kGExecutableAtStart; }

}  // namespace ovrin::platform
