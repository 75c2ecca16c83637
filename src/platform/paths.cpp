#include "platform/paths.h"

#include <system_error>

#include "platform/environment.h"

namespace ovrin::platform {

Result<std::filesystem::path> configHome() {
  if (auto xdg = env("XDG_CONFIG_HOME")) return std::filesystem::path(*xdg);
  auto home = TRY(homeDir());
  return home / ".config";
}

Result<std::filesystem::path> dataDir() {
  if (auto custom = env("OVRIN_HOME")) return std::filesystem::path(*custom);
  if (auto xdg = env("XDG_DATA_HOME")) return std::filesystem::path(*xdg) / "Ovrin";
  auto home = TRY(homeDir());
  return home / ".local" / "share" / "Ovrin";
}

Result<std::filesystem::path> defaultChromeUserDataDir() {
  TRY(homeDir());  // no home, no default, whatever else is set
  auto base = TRY(configHome());
  auto chrome = base / "google-chrome";
  auto chromium = base / "chromium";
  std::error_code ec;
  if (!std::filesystem::exists(chrome, ec) && std::filesystem::exists(chromium, ec)) return chromium;
  return chrome;
}

}  // namespace ovrin::platform
