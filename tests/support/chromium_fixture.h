#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace ovrin::test {

// Debian's headless chromium on a fresh profile, with remote debugging on a
// port of its own choosing. Its home is a temporary folder too, so nothing it
// writes outlives it: destroying it removes the profile, home and log.
class Chromium {
 public:
  // Waits (bounded) until the browser has announced its debugging endpoint.
  static Result<Chromium> Start();

  Chromium(Chromium&&) noexcept = default;
  // Stops the browser and whatever it started outside its process group.
  ~Chromium();

  const std::filesystem::path& ProfileDir() const { return profileDir_; }
  int Port() const { return port_; }
  // Like /devtools/browser/<uuid>.
  const std::string& BrowserWSPath() const { return browserWSPath_; }
  // Ends the browser at once, as a crash or the user quitting would.
  void Kill();
  // Stops every process of the browser, as a hung machine would, and lets
  // them go on again.
  void Freeze();
  void Thaw();
  bool Running() { return process_.Running(); }
  // Everything the browser wrote to stdout and stderr so far, and its last lines.
  std::string LogText() const;
  std::string LogTail() const;

 private:
  Chromium(TempDir dir, platform::Process process);

  // Declared first so it is removed last, after the browser has stopped.
  TempDir dir_;
  std::filesystem::path profileDir_;
  platform::Process process_;
  int port_ = 0;
  std::string browserWSPath_;
};

// Starts a browser for every test; prints the end of its log when the test failed.
class ChromiumTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Chromium& chromium() { return *chromium_; }

 private:
  std::optional<Chromium> chromium_;
};

}  // namespace ovrin::test
