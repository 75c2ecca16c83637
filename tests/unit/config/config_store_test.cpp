/*
 * Exercises the store that holds the current Config and keeps it in step with a file on disk.
 * Watch loads the file before it returns and reports later reloads through a callback; Reloads
 * gathers these outcomes, so a test can wait for one before it looks at Current(). An edit that
 * cannot be parsed or validated is reported and leaves the record as it was. The tests use real
 * files in temporary directories, which is why they wait for events.
 */
#include "tabwright/config/config_store.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/collector.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace ovrin::config {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::modeOf;
using test::writeText;

// Reload outcomes as they come: the message, empty for success.
class Reloads : public test::Collector<std::string> {
 public:
  // Maps success to an empty string, which NextOutcome keeps distinct from "<no reload>", the
  // answer when nothing arrived.
  ConfigStore::ReloadCallback Callback() {
    return [this](const Status& st) { Add(st ? std::string() : st.error().Message()); };
  }
  // The message of the next reload; "<no reload>" if none came.
  std::string NextOutcome() { return Next().value_or("<no reload>"); }
};

TEST(ConfigStore, AFreshFolderGetsTheDefaultsWrittenInTheUsersOwnFile) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  // The default browser folder comes from the user's config home.
  test::ScopedEnv home("HOME", (dir.Path() / "user").c_str());
  // Both variables must be set before defaultConfig() runs, or the expected path would depend on
  // the account running the test.
  test::ScopedEnv configHome("XDG_CONFIG_HOME", (dir.Path() / "user" / ".config").c_str());
  const auto chrome = dir.Path() / "user" / ".config" / "google-chrome";

  const Config initial = defaultConfig();
  EXPECT_EQ(initial.chromeDataDir, chrome.string());
  EXPECT_EQ(initial.timeout, 10s);
  EXPECT_EQ(initial.maxWorkers, 5);
  EXPECT_EQ(initial.maxOutput, 0);
  EXPECT_TRUE(initial.cdpURL.empty() && initial.cdpToken.empty() && initial.policies.empty());
  EXPECT_FALSE(initial.setupCompleted || initial.demoMode);

  auto file = dir.Path() / "Ovrin" / "config.yml";
  ConfigStore store(initial);
  // The Ovrin folder does not exist yet, so InitConfig has to create it along with the file.
  ASSERT_TRUE(store.InitConfig(file).has_value());
  EXPECT_EQ(platform::readFile(file).value(),
            "cdp_token: \"\"\n"
            "cdp_url: \"\"\n"
            "chrome_data_dir: " + chrome.string() + "\n"
            "demo_mode: false\n"
            "max_output: 0\n"
            "max_workers: 5\n"
            "policies: []\n"
            "setup_completed: false\n"
            "timeout: 10s\n");
  // It holds tokens: the user's alone.
  EXPECT_EQ(modeOf(file), fs::perms(0600));
  // The folder needs the execute bit as well, or its owner could not open files in it.
  EXPECT_EQ(modeOf(file.parent_path()), fs::perms(0700));

  // An existing file is left alone.
  writeText(file, "timeout: 30s\n");
  ASSERT_TRUE(store.InitConfig(file).has_value());
  EXPECT_EQ(platform::readFile(file).value(), "timeout: 30s\n");
}

TEST(ConfigStore, WatchLoadsThenReloadsEditsAndKeepsTheRecordOnABadEdit) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  auto file = dir.Path() / "config.yml";
  writeText(file, "timeout: 30s\n");
  ConfigStore store;
  Reloads reloads;
  ASSERT_TRUE(store.Watch(file, reloads.Callback()).has_value());
  // No waiting is needed here, because Watch has already loaded the file.
  EXPECT_EQ(store.Current()->timeout, 30s);
  EXPECT_EQ(store.Current()->maxWorkers, 5);

  writeText(file, "timeout: 1m\nmax_workers: 2\n");
  // The reload happens some time after the write, so its outcome must arrive before Current() is
  // read.
  EXPECT_EQ(reloads.NextOutcome(), "");
  EXPECT_EQ(store.Current()->timeout, 1min);
  EXPECT_EQ(store.Current()->maxWorkers, 2);

  writeText(file, "timeout: 1m\nmax_workers: -1\n");
  // This text parses, but validation refuses it, and the 2 workers from the edit before stay in
  // force.
  EXPECT_EQ(reloads.NextOutcome(), "max_workers must be positive, got -1");
  EXPECT_EQ(store.Current()->maxWorkers, 2);

  // The unclosed bracket makes this a syntax error, which takes the same path: reported, with the
  // record kept.
  writeText(file, "timeout: [\n");
  EXPECT_NE(reloads.NextOutcome().find("yaml-cpp: error at line"), std::string::npos);
  EXPECT_EQ(store.Current()->timeout, 1min);

  // A save is reloaded like any other write.
  store.Update([](Config& c) { c.maxOutput = 100; });
  // Update changed the record in memory; Save now replaces the broken text on disk with it, and
  // the watcher reads that back.
  ASSERT_TRUE(store.Save(file).has_value());
  EXPECT_EQ(reloads.NextOutcome(), "");
  EXPECT_EQ(store.Current()->maxOutput, 100);
}

TEST(ConfigStore, WatchFailsAtStartOnBadValuesOrBadYAML) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  auto file = dir.Path() / "config.yml";
  ConfigStore store;
  writeText(file, "max_workers: -1\n");
  // A failure of the first load is the return value of Watch itself, so no callback is needed to
  // learn of it.
  auto st = store.Watch(file, nullptr);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "max_workers must be positive, got -1");

  writeText(file, "max_workers: [\n");
  st = store.Watch(file, nullptr);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Message().starts_with(file.string() + ": yaml-cpp: error at line")) << st.error().Message();
  EXPECT_EQ(store.Current()->maxWorkers, 5);  // the record before stays
}

TEST(ConfigStore, DeletingTheFileEndsTheWatch) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  auto file = dir.Path() / "config.yml";
  auto other = dir.Path() / "other.yml";
  writeText(file, "max_workers: 3\n");
  ConfigStore store;
  Reloads reloads;
  ASSERT_TRUE(store.Watch(file, reloads.Callback()).has_value());
  ASSERT_TRUE(store.Watching());
  // The removal and the writes follow each other without a pause, so the file is back by the time
  // the watcher may look.
  fs::remove(file);
  writeText(file, "max_workers: 4\n");
  writeText(other, "x");
  writeText(file, "max_workers: 9\n");
  // The watcher reports in order: it ends at the deletion, before the later
  // writes, which are never read.
  ASSERT_TRUE(test::waitUntil([&] { return !store.Watching(); }, 30s));
  // The end of the watch is not reported as a reload, neither as a success nor as an error.
  EXPECT_TRUE(reloads.Items().empty());
  EXPECT_EQ(store.Current()->maxWorkers, 3);
}

TEST(ConfigStore, ReadersNeverSeeAHalfChangedRecord) {
  Config start;
  // The reader may run before the first Update, so the starting record must already satisfy the
  // rule it checks: maxOutput equals maxWorkers, and chromeDataDir is the same number as text.
  start.chromeDataDir = "0";
  ConfigStore store(start);
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  std::jthread reader([&] {
    while (!stop) {
      // Takes one record and reads all fields from it; a call for each field could mix two valid
      // records and count a false tear.
      auto c = store.Current();
      if (c->maxOutput != c->maxWorkers || c->chromeDataDir != std::to_string(c->maxWorkers)) ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    store.Update([i](Config& c) {
      // Between these assignments the fields disagree: at i = 7 maxOutput is 7 while maxWorkers is
      // still 6. A reader that saw the record in that state would raise torn.
      c.maxOutput = i;
      c.chromeDataDir = std::to_string(i);
      c.maxWorkers = i;
    });
  }
  // The reader loops until this is set, so it must come before the join.
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace ovrin::config
