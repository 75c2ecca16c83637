#include "tabwright/policy/watch_dir.h"

#include <gtest/gtest.h>

#include "support/collector.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ovrin::policy {
namespace {

namespace fs = std::filesystem;

// One reload's outcome: the number of policies loaded, or the error.
struct Outcome {
  size_t policies = 0;
  std::string error = {};
};

// Reload outcomes as they come. A save may cause several reloads, so a test
// waits for one it expects and passes over those before it.
class Reloads : public test::Collector<Outcome> {
 public:
  ReloadCallback callback() {
    return [this](Result<std::vector<PolicyPtr>> loaded) {
      add(loaded ? Outcome{.policies = loaded->size()} : Outcome{.error = loaded.error().message()});
    };
  }
  template <class Predicate>
  bool waitFor(Predicate expected) {
    return next_matching(expected).has_value();
  }
};

TEST(WatchDir, ReloadsTheFolderOnAnyChangeAndReportsABadFileWithoutAList) {
  auto dir = test::TempDir::create("ovrin-policy").value();
  test::write_text(dir.path() / "a.yml", "actions:\n  deny: [eval]\n");
  Reloads reloads;
  auto watcher = WatchDir(dir.path(), reloads.callback());
  ASSERT_TRUE(watcher.has_value()) << watcher.error().message();

  auto loadedOne = [](const Outcome& o) { return o.error.empty() && o.policies == 1; };
  test::write_text(dir.path() / "notes.txt", "not a policy");
  EXPECT_TRUE(reloads.waitFor(loadedOne)) << "creating a file that is not a policy";

  test::write_text(dir.path() / "bad.yml", "network: [unclosed");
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
