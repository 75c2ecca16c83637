/*
 * Publishes where the front end is in ui.json and takes the file away again when the owning
 * HeadlessUI is destroyed.
 */
#include "app/headless_ui.h"

#include <fmt/format.h>

#include "base/json_writer.h"
#include "base/log.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace ovrin::app {

namespace fs = std::filesystem;

Result<HeadlessUI> HeadlessUI::Publish(const fs::path& dataDir, const std::string& baseURL,
                                       const std::string& secret) {
  // The secret follows the "#" because browsers do not send that part of an address to the server.
  boost::json::object ui{{"url", fmt::format("{}/#token={}", baseURL, secret)},
                         {"api", baseURL + "/api"},
                         {"token", secret}};
  auto text = TRY(writeJSON(ui, JSONStyle::Indented));
  auto file = dataDir / "ui.json";
  TRY(platform::writeFileAtomic(file, text + "\n", fs::perms::owner_read | fs::perms::owner_write));
  logLine(fmt::format("the front end is at {}/ (address and secret in {})", baseURL, file.string()));
  return HeadlessUI(file);
}

HeadlessUI::~HeadlessUI() {
  // A moved-from object has an empty path and must not remove the file its successor owns.
  if (file_.empty()) return;
  std::error_code ec;
  fs::remove(file_, ec);
}

bool hasDisplay() { return platform::env("DISPLAY") || platform::env("WAYLAND_DISPLAY"); }

}  // namespace ovrin::app
