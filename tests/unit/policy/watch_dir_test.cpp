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
  ReloadCallback Callback() {
    return [this](Result<std::vector<PolicyPtr>> loaded) {
      Add(loaded ? Outcome{.policies = loaded->size()} : Outcome{.error = loaded.error().Message()});
    };
  }
  template <class Predicate>
  bool WaitFor(Predicate expected) {
    return NextMatching(expected).has_value();
  }
};

TEST(WatchDir, ReloadsTheFolderOnAnyChangeAndReportsABadFileWithoutAList) {
  auto dir = test::TempDir::Create("ovrin-policy").value();
  test::writeText(dir.Path() / "a.yml", "actions:\n  deny: [eval]\n");
  Reloads reloads;
  auto watcher = watchDir(dir.Path(), reloads.Callback());
  ASSERT_TRUE(watcher.has_value()) << watcher.error().Message();

  auto loadedOne = [](const Outcome& o) { return o.error.empty() && o.policies == 1; };
  test::writeText(dir.Path() / "notes.txt", "not a policy");
  EXPECT_TRUE(reloads.WaitFor(loadedOne)) << "creating a file that is not a policy";

  test::writeText(dir.Path() / "bad.yml", "network: [unclosed");
  EXPECT_TRUE(reloads.WaitFor([](const Outcome& o) { return o.error.starts_with("bad.yml: reading policy file: "); }));

  fs::remove(dir.Path() / "bad.yml");
  EXPECT_TRUE(reloads.WaitFor(loadedOne)) << "deleting the bad file";
}

TEST(WatchDir, FailsToStartOnAMissingFolder) {
  auto dir = test::TempDir::Create("ovrin-policy").value();
  auto watcher = watchDir(dir.Path() / "gone", [](Result<std::vector<PolicyPtr>>) {});
  ASSERT_FALSE(watcher.has_value());
  EXPECT_TRUE(watcher.error().Message().starts_with("watching policy directory: ")) << watcher.error().Message();
}

}  // namespace
}  // namespace ovrin::policy
