#include "tabwright/config/config_store.h"

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/temp_dir.h"
#include "tabwright/config/config_file.h"

namespace ovrin::config {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file) << text;
}

// Counts reload outcomes so a test can wait (bounded) for the next one.
class Reloads {
 public:
  ConfigStore::ReloadCallback callback() {
    return [this](const Status& st) {
      std::lock_guard lock(mu_);
      outcomes_.push_back(st ? std::string() : st.error().message());
      cv_.notify_all();
    };
  }
  // The message of the n-th reload (1-based); empty for success.
  std::string wait(size_t n) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 20s, [&] { return outcomes_.size() >= n; })) return "<no reload>";
    return outcomes_[n - 1];
  }
  size_t count() {
    std::lock_guard lock(mu_);
    return outcomes_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> outcomes_;
};

TEST(ConfigStore, InitConfigWritesTheInitialRecordIntoNewFolders) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto file = dir.path() / "Ovrin" / "config.yml";
  Config initial = DefaultConfig();
  ConfigStore store(initial);
  ASSERT_TRUE(store.InitConfig(file).has_value());
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(platform::read_file(file).value(), FormatConfig(initial));

  // An existing file is left alone.
  write_text(file, "timeout: 30s\n");
  ASSERT_TRUE(store.InitConfig(file).has_value());
  EXPECT_EQ(platform::read_file(file).value(), "timeout: 30s\n");
}

TEST(ConfigStore, WatchLoadsThenReloadsEditsAndKeepsTheRecordOnABadEdit) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto file = dir.path() / "config.yml";
  write_text(file, "timeout: 30s\n");
  ConfigStore store;
  Reloads reloads;
  ASSERT_TRUE(store.Watch(file, reloads.callback()).has_value());
  EXPECT_EQ(store.current()->Timeout, 30s);
  EXPECT_EQ(store.current()->MaxWorkers, 5);

  write_text(file, "timeout: 1m\nmax_workers: 2\n");
  EXPECT_EQ(reloads.wait(1), "");
  EXPECT_EQ(store.current()->Timeout, 1min);
  EXPECT_EQ(store.current()->MaxWorkers, 2);

  write_text(file, "timeout: 1m\nmax_workers: -1\n");
  EXPECT_EQ(reloads.wait(2), "max_workers must be positive, got -1");
  EXPECT_EQ(store.current()->MaxWorkers, 2);

  write_text(file, "timeout: [\n");
  EXPECT_NE(reloads.wait(3).find("yaml-cpp: error at line"), std::string::npos);
  EXPECT_EQ(store.current()->Timeout, 1min);

  // A save is reloaded like any other write.
  store.update([](Config& c) { c.MaxOutput = 100; });
  ASSERT_TRUE(store.Save(file).has_value());
  EXPECT_EQ(reloads.wait(4), "");
  EXPECT_EQ(store.current()->MaxOutput, 100);
}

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

TEST(ConfigStore, DeletingTheFileEndsTheWatch) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto file = dir.path() / "config.yml";
  auto other = dir.path() / "other.yml";
  write_text(file, "max_workers: 3\n");
  ConfigStore store;
  Reloads reloads;
  ASSERT_TRUE(store.Watch(file, reloads.callback()).has_value());
  fs::remove(file);
  // The watcher sees the deletion before the later writes: it reports in order.
  write_text(file, "max_workers: 4\n");
  write_text(other, "x");
  write_text(file, "max_workers: 9\n");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(reloads.count(), 0u);
  EXPECT_EQ(store.current()->MaxWorkers, 3);
}

TEST(ConfigStore, ReadersNeverSeeAHalfChangedRecord) {
  Config start;
  start.ChromeDataDir = "0";
  ConfigStore store(start);
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  std::jthread reader([&] {
    while (!stop) {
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
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace ovrin::config
