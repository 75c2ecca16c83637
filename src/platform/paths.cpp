/*
 * Works out per-user folders from environment variables, falling back to fixed places under the
 * home directory; nothing is created here.
 */
#include "platform/paths.h"

#include <system_error>

#include "platform/environment.h"

namespace ovrin::platform {

Result<std::filesystem::path> config_home() {
  if (auto xdg = env("XDG_CONFIG_HOME")) return std::filesystem::path(*xdg);
  auto home = TRY(home_dir());
  return home / ".config";
}

Result<std::filesystem::path> data_dir() {
  if (auto custom = env("OVRIN_HOME")) return std::filesystem::path(*custom);
  // Unlike OVRIN_HOME, which is used as it stands, this is a shared parent: /data gives
  // /data/Ovrin.
  if (auto xdg = env("XDG_DATA_HOME")) return std::filesystem::path(*xdg) / "Ovrin";
  auto home = TRY(home_dir());
  return home / ".local" / "share" / "Ovrin";
}

Result<std::filesystem::path> default_chrome_user_data_dir() {
  TRY(home_dir());  // no home, no default, whatever else is set
  auto base = TRY(config_home());
  auto chrome = base / "google-chrome";
  auto chromium = base / "chromium";
  std::error_code ec;
  // Chromium wins only when it exists alone; with both or neither the answer is the Chrome folder.
  // The error code keeps a failed check from throwing.
  if (!std::filesystem::exists(chrome, ec) && std::filesystem::exists(chromium, ec)) return chromium;
  return chrome;
}

}  // namespace ovrin::platform
