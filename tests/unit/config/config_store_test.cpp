/*
 * Exercises ConfigStore against real files: creating the first file, loading and watching it,
 * saving, and reading the record while another thread changes it. In the watch tests a callback
 * puts each reload outcome into a Reloads collector, and the test waits for that outcome before it
 * looks at current(). That order matters, because a file edit reaches the record only some time
 * after the write returns.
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
using test::mode_of;
using test::write_text;

// Reload outcomes as they come: the message, empty for success.
class Reloads : public test::Collector<std::string> {
 public:
  ConfigStore::ReloadCallback callback() {
    return [this](const Status& st) { add(st ? std::string() : st.error().message()); };
  }
  // The message of the next reload; "<no reload>" if none came.
  std::string next_outcome() { return next().value_or("<no reload>"); }
};

TEST(ConfigStore, AFreshFolderGetsTheDefaultsWrittenInTheUsersOwnFile) {
  auto dir = test::TempDir::create("ovrin-test").value();
  // The default browser folder comes from the user's config home.
  test::ScopedEnv home("HOME", (dir.path() / "user").c_str());
  test::ScopedEnv config_home("XDG_CONFIG_HOME", (dir.path() / "user" / ".config").c_str());
  const auto chrome = dir.path() / "user" / ".config" / "google-chrome";

  // Must come after both environment overrides, or the default Chrome folder would be looked up in
  // the real home of whoever runs the test.
  const Config initial = DefaultConfig();
  EXPECT_EQ(initial.ChromeDataDir, chrome.string());
  EXPECT_EQ(initial.Timeout, 10s);
  EXPECT_EQ(initial.MaxWorkers, 5);
  EXPECT_EQ(initial.MaxOutput, 0);
  EXPECT_TRUE(initial.CDPUrl.empty() && initial.CDPToken.empty() && initial.Policies.empty());
  EXPECT_FALSE(initial.SetupCompleted || initial.DemoMode);

  // The "Ovrin" folder does not exist yet, so InitConfig has to create it along with the file.
  auto file = dir.path() / "Ovrin" / "config.yml";
  ConfigStore store(initial);
  ASSERT_TRUE(store.InitConfig(file).has_value());
  EXPECT_EQ(platform::read_file(file).value(),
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
  EXPECT_EQ(mode_of(file), fs::perms(0600));
  EXPECT_EQ(mode_of(file.parent_path()), fs::perms(0700));

  // An existing file is left alone.
  write_text(file, "timeout: 30s\n");
  ASSERT_TRUE(store.InitConfig(file).has_value());
  EXPECT_EQ(platform::read_file(file).value(), "timeout: 30s\n");
}

// Each edit is followed by a wait for its outcome before the next write, so every outcome can be
// matched to one edit. A refused edit changes nothing: after max_workers: -1 the record still
// holds 2, and after the broken YAML the timeout is still one minute.
TEST(ConfigStore, WatchLoadsThenReloadsEditsAndKeepsTheRecordOnABadEdit) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto file = dir.path() / "config.yml";
  write_text(file, "timeout: 30s\n");
  ConfigStore store;
  Reloads reloads;
  ASSERT_TRUE(store.Watch(file, reloads.callback()).has_value());
  // Watch has loaded the file by the time it returns, so this needs no wait. The worker count is
  // not in the file and comes from the defaults.
  EXPECT_EQ(store.current()->Timeout, 30s);
  EXPECT_EQ(store.current()->MaxWorkers, 5);

  write_text(file, "timeout: 1m\nmax_workers: 2\n");
  EXPECT_EQ(reloads.next_outcome(), "");
  EXPECT_EQ(store.current()->Timeout, 1min);
  EXPECT_EQ(store.current()->MaxWorkers, 2);

  write_text(file, "timeout: 1m\nmax_workers: -1\n");
  EXPECT_EQ(reloads.next_outcome(), "max_workers must be positive, got -1");
  EXPECT_EQ(store.current()->MaxWorkers, 2);

  write_text(file, "timeout: [\n");
  EXPECT_NE(reloads.next_outcome().find("yaml-cpp: error at line"), std::string::npos);
  EXPECT_EQ(store.current()->Timeout, 1min);

  // A save is reloaded like any other write.
  store.update([](Config& c) { c.MaxOutput = 100; });
  // The update above changes only the record in memory, and Save writes it to the file. As
  // current() would show 100 from the update alone, the outcome awaited next is what shows that
  // the save was reloaded.
  ASSERT_TRUE(store.Save(file).has_value());
  EXPECT_EQ(reloads.next_outcome(), "");
  EXPECT_EQ(store.current()->MaxOutput, 100);
}

// The first load is strict: Watch returns the error itself instead of starting and reporting
// later. A value error is passed on as it is, while a syntax error begins with the full path. The
// same store can be given to Watch again after a failure.
TEST(ConfigStore, WatchFailsAtStartOnBadValuesOrBadYaml) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto file = dir.path() / "config.yml";
  ConfigStore store;
  write_text(file, "max_workers: -1\n");
  auto st = store.Watch(file, nullptr);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "max_workers must be positive, got -1");

  write_text(file, "max_workers: [\n");
  st = store.Watch(file, nullptr);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().message().starts_with(file.string() + ": yaml-cpp: error at line")) << st.error().message();
  EXPECT_EQ(store.current()->MaxWorkers, 5);  // the record before stays
}

// Writing the file anew does not revive the watch. The values 4 and 9 are both valid, so if either
// were read it would show up as a reload or as a changed worker count.
TEST(ConfigStore, DeletingTheFileEndsTheWatch) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto file = dir.path() / "config.yml";
  auto other = dir.path() / "other.yml";
  write_text(file, "max_workers: 3\n");
  ConfigStore store;
  Reloads reloads;
  ASSERT_TRUE(store.Watch(file, reloads.callback()).has_value());
  ASSERT_TRUE(store.watching());
  fs::remove(file);
  write_text(file, "max_workers: 4\n");
  write_text(other, "x");
  write_text(file, "max_workers: 9\n");
  // The watcher reports in order: it ends at the deletion, before the later
  // writes, which are never read.
  ASSERT_TRUE(test::wait_until([&] { return !store.watching(); }, 30s));
  EXPECT_TRUE(reloads.items().empty());
  EXPECT_EQ(store.current()->MaxWorkers, 3);
}

// Each update sets all three fields to the same number, one after another. If a reader could see
// an update in progress, it might find MaxOutput at 7 with MaxWorkers still at 6, and would count
// that as torn.
TEST(ConfigStore, ReadersNeverSeeAHalfChangedRecord) {
  Config start;
  // Makes the starting record satisfy the reader's check as well, since the reader may run before
  // the first update.
  start.ChromeDataDir = "0";
  ConfigStore store(start);
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  std::jthread reader([&] {
    while (!stop) {
      // One record is held for the whole comparison. Calling current() for each field could mix
      // two updates and report a tear that never happened.
      auto c = store.current();
      if (c->MaxOutput != c->MaxWorkers || c->ChromeDataDir != std::to_string(c->MaxWorkers)) ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    store.update([i](Config& c) {
      c.MaxOutput = i;
      c.ChromeDataDir = std::to_string(i);
      c.MaxWorkers = i;
    });
  }
  // The reader loops on this flag and not on the stop token of its jthread, so joining without
  // setting it would wait forever.
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace ovrin::config
