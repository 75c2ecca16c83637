#include "tabwright/policy/watch_dir.h"

#include <condition_variable>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ovrin::policy {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One reload's outcome: the number of policies loaded, or the error.
struct Outcome {
  size_t policies = 0;
  std::string error = {};
};

// Collects reload outcomes and lets the test wait (bounded) for one it expects.
class Reloads {
 public:
  ReloadCallback callback() {
    return [this](Result<std::vector<PolicyPtr>> loaded) {
      std::lock_guard lock(mu_);
      outcomes_.push_back(loaded ? Outcome{.policies = loaded->size()} : Outcome{.error = loaded.error().message()});
      cv_.notify_all();
    };
  }
  // Waits for a new outcome that satisfies expected; a save may cause
  // several reloads, so earlier outcomes are skipped over.
  template <class Predicate>
  bool waitFor(Predicate expected) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 20s, [&] {
      for (; seen_ < outcomes_.size(); ++seen_) {
        if (expected(outcomes_[seen_])) return ++seen_, true;
      }
      return false;
    });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Outcome> outcomes_;
  size_t seen_ = 0;
};

TEST(WatchDir, ReloadsTheFolderOnAnyChangeAndReportsABadFileWithoutAList) {
  auto dir = test::TempDir::create("ovrin-policy").value();
  std::ofstream(dir.path() / "a.yml") << "actions:\n  deny: [eval]\n";
  Reloads reloads;
  auto watcher = WatchDir(dir.path(), reloads.callback());
  ASSERT_TRUE(watcher.has_value()) << watcher.error().message();

  auto loadedOne = [](const Outcome& o) { return o.error.empty() && o.policies == 1; };
  std::ofstream(dir.path() / "notes.txt") << "not a policy";
  EXPECT_TRUE(reloads.waitFor(loadedOne)) << "creating a file that is not a policy";

  std::ofstream(dir.path() / "bad.yml") << "network: [unclosed";
  EXPECT_TRUE(reloads.waitFor([](const Outcome& o) { return o.error.starts_with("bad.yml: reading policy file: "); }));

  fs::remove(dir.path() / "bad.yml");
  EXPECT_TRUE(reloads.waitFor(loadedOne)) << "deleting the bad file";
}

TEST(WatchDir, FailsToStartOnAMissingFolder) {
  auto dir = test::TempDir::create("ovrin-policy").value();
  auto watcher = WatchDir(dir.path() / "gone", [](Result<std::vector<PolicyPtr>>) {});
  ASSERT_FALSE(watcher.has_value());
  EXPECT_TRUE(watcher.error().message().starts_with("watching policy directory: ")) << watcher.error().message();
}

}  // namespace
}  // namespace ovrin::policy
