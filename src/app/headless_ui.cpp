/*
 * Writes the address and secret of a running front end to ui.json and ties the file's life to the
 * returned object, whose destructor deletes it.
 */
#include "app/headless_ui.h"

#include <fmt/format.h>

#include "base/json_writer.h"
#include "base/log.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace ovrin::app {

namespace fs = std::filesystem;

Result<HeadlessUI> HeadlessUI::publish(const fs::path& data_dir, const std::string& base_url,
                                       const std::string& secret) {
  // The secret follows "#", a part of the URL that browsers do not send in requests.
  boost::json::object ui{{"url", fmt::format("{}/#token={}", base_url, secret)},
                         {"api", base_url + "/api"},
                         {"token", secret}};
  auto text = TRY(write_json(ui, JsonStyle::indented));
  auto file = data_dir / "ui.json";
  TRY(platform::write_file_atomic(file, text + "\n", fs::perms::owner_read | fs::perms::owner_write));
  log_line(fmt::format("the front end is at {}/ (address and secret in {})", base_url, file.string()));
  return HeadlessUI(file);
}

HeadlessUI::~HeadlessUI() {
  // An object that was moved from has an empty path, so the file stays until its last holder goes.
  if (file_.empty()) return;
  std::error_code ec;
  fs::remove(file_, ec);
}

bool hasDisplay() { return platform::env("DISPLAY") || platform::env("WAYLAND_DISPLAY"); }

}  // namespace ovrin::app
