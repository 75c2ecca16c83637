/*
 * Tests Updates from start-up to the restart request, using a local update server and a throwaway
 * executable in a temporary folder. Start takes the settings, a check runs either after the first
 * delay or through CheckForUpdate, and UpdateState tells how far it got. Checks against a server
 * finish in the background, so those tests poll the state. RestartForUpdate succeeds only in the
 * test where an update was installed.
 */
#include "app/updates.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "app/update_settings.h"
#include "platform/files.h"
#include "support/error_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/update_server.h"
#include "support/wait.h"

namespace ovrin::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::errorText;

// An empty variable counts the same as an unset one, so it cannot be used to turn updates off.
TEST(UpdateManifestURL, TheEnvironmentOverridesTheBuildSettingUnlessEmpty) {
  struct Case {
    const char* env;  // unset when null
    std::string url;
  };
  const Case cases[] = {
      {nullptr, std::string(kUpdateManifestURL)},
      {"", std::string(kUpdateManifestURL)},
      {"http://127.0.0.1:9/manifest.json", "http://127.0.0.1:9/manifest.json"},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env("OVRIN_UPDATE_URL", c.env);
    EXPECT_EQ(updateManifestURL(), c.url) << (c.env ? c.env : "unset");
  }
}

class UpdatesTest : public ::testing::Test {
 protected:
  // The folder sits in an optional because it is created here, where a failure can be asserted,
  // and not in the constructor.
  void SetUp() override {
    auto dir = test::TempDir::Create("updates");
    ASSERT_TRUE(dir.has_value());
    temp_.emplace(std::move(*dir));
    // A small script plays the installed program, which an update may overwrite.
    ASSERT_TRUE(platform::writeFileAtomic(executable(), "#!/bin/sh\n", fs::perms(0755)).has_value());
  }

  fs::path executable() const { return temp_->Path() / "ovrin"; }

  std::optional<test::TempDir> temp_;
};

TEST_F(UpdatesTest, TheFirstCheckInstallsWhatOVRIN_UPDATE_URLOffers) {
  auto server = test::UpdateServer::Start();
  ASSERT_TRUE(server.has_value());
  server->PublishRelease("0.7.0", "new build");
  // Start gets no manifestURL below, so the address has to come from this variable.
  test::ScopedEnv env("OVRIN_UPDATE_URL", server->ManifestURL().c_str());
  // Guards events, since the callback can run on another thread while the test waits.
  std::mutex mu;
  std::vector<std::string> events;

  // Declared after mu and events so that it is destroyed before them, as its callback refers to
  // both.
  Updates updates;
  ASSERT_TRUE(updates
                  .Start({.dataDir = temp_->Path(),
                          .emit = [&](std::string_view name, const boost::json::value&) {
                            std::lock_guard lock(mu);
                            events.emplace_back(name);
                          },
                          .executable = executable(),
                          .firstCheckDelay = 10ms})
                  .has_value());
  ASSERT_TRUE(test::waitUntil([&] { return updates.UpdateState() == "ready"; }, 60s)) << updates.UpdateState();
  // By the time the state is "ready", the new content is already in place at the executable's
  // path, before any restart is asked for.
  EXPECT_EQ(platform::readFile(executable()).value_or(""), "new build");
  {
    std::lock_guard lock(mu);
    EXPECT_NE(std::find(events.begin(), events.end(), "update:ready"), events.end());
  }

  int quits = 0;
  // The callback is how the application is told to quit. It runs once, before the call returns,
  // and the request is then remembered.
  ASSERT_TRUE(updates.RestartForUpdate([&] { ++quits; }).has_value());
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(updates.RestartRequested());
}

TEST_F(UpdatesTest, RestartingWithNothingInstalledIsRefused) {
  auto server = test::UpdateServer::Start();
  ASSERT_TRUE(server.has_value());
  // The offered version is not newer than the running one, so the check ends without an install.
  server->PublishRelease("0.6.0", "same build");
  Updates updates;
  auto started =
      updates.Start({.dataDir = temp_->Path(), .manifestURL = server->ManifestURL(), .executable = executable()});
  ASSERT_TRUE(started.has_value()) << started.error().Message();
  // The test starts the check itself and does not wait for the default first delay.
  ASSERT_TRUE(updates.CheckForUpdate().has_value());
  ASSERT_TRUE(test::waitUntil([&] { return updates.UpdateState() == "up-to-date"; }, 60s)) << updates.UpdateState();

  int quits = 0;
  EXPECT_EQ(errorText(updates.RestartForUpdate([&] { ++quits; })), "no update is ready to restart into");
  EXPECT_EQ(errorText(updates.RestartIntoUpdate()), "no update is ready to restart into");
  // A refused restart must not quit the application.
  EXPECT_EQ(quits, 0);
  EXPECT_FALSE(updates.RestartRequested());
}

TEST_F(UpdatesTest, WithoutAManifestURLUpdatesAreOffAndACheckSaysSo) {
  std::vector<std::pair<std::string, std::string>> events;
  // No lock guards events here: with updates off, the event is emitted before CheckForUpdate
  // returns.
  Updates updates;
  ASSERT_TRUE(updates
                  .Start({.dataDir = temp_->Path(),
                          .emit = [&](std::string_view name, const boost::json::value& data) {
                            events.emplace_back(name, boost::json::serialize(data));
                          },
                          .manifestURL = "",
                          .executable = executable()})
                  .has_value());
  EXPECT_EQ(updates.UpdateState(), "idle");
  // The call itself succeeds and the reason arrives as an event, while the state stays "idle".
  EXPECT_TRUE(updates.CheckForUpdate().has_value());
  EXPECT_EQ(updates.UpdateState(), "idle");
  // The front end waits for the check's outcome: it gets one at once.
  using Event = std::pair<std::string, std::string>;
  // Comparing the whole list also shows that Start emitted nothing.
  EXPECT_EQ(events, std::vector<Event>({{"update:error", R"({"message":"updates are off: no manifest URL is configured"})"}}));
  int quits = 0;
  EXPECT_EQ(errorText(updates.RestartForUpdate([&] { ++quits; })), "updates are off: no manifest URL is configured");
  EXPECT_EQ(quits, 0);
}

TEST_F(UpdatesTest, AStartThatCannotSetUpdatesUpFails) {
  struct Case {
    std::string manifestURL;
    std::string publicKey;
    std::string message;
  };
  // A single space is not the empty URL that switches updates off, so it goes on to the provider
  // and is refused there. The second case has a usable URL and fails on its key.
  const Case cases[] = {
      {" ", "", "autoupdater.New: autoupdater: ManifestURL is required"},
      {"https://updates.example/manifest.json", "not a key",
       "updater.Init: the release key is not the base64 of a 32-byte Ed25519 public key"},
  };
  for (const auto& c : cases) {
    Updates updates;
    // The hour's delay keeps a first check from running during the test.
    auto started = updates.Start({.dataDir = temp_->Path(),
                                  .manifestURL = c.manifestURL,
                                  .publicKey = c.publicKey,
                                  .executable = executable(),
                                  .firstCheckDelay = 1h});
    EXPECT_EQ(errorText(started), c.message);
    EXPECT_EQ(updates.UpdateState(), "idle");
  }
}

}  // namespace
}  // namespace ovrin::app
