#include "platform/folder_watcher.h"

#include <atomic>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/collector.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ovrin::platform {
namespace {

namespace fs = std::filesystem;

// The events a watcher reported, for the test to wait for.
using Recorder = test::Collector<FolderEvent>;

TEST(FolderWatcher, ReportsWritesRenamesAndDeletionsOnceEach) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  Recorder recorder;
  auto watcher = FolderWatcher::Start(dir.Path(), recorder.Adder());
  ASSERT_TRUE(watcher.has_value()) << watcher.error().Message();

  {
    std::ofstream out(dir.Path() / "a.yml");
    out << "one";
    out.flush();
    out << "two";
  }  // one event when the writer closes, not one per write
  ASSERT_TRUE(recorder.WaitForCount(1));
  ASSERT_TRUE(writeFileAtomic(dir.Path() / "b.yml", "x", fs::perms(0644)).has_value());
  fs::remove(dir.Path() / "a.yml");
  ASSERT_TRUE(recorder.WaitForCount(5));

  // The atomic write's temporary file is written and moved out under its own
  // name; what matters is the target's MovedIn.
  std::vector<std::pair<std::string, FolderChange>> seen;
  for (const auto& e : recorder.Items()) {
    if (e.name.find(".tmp-") == std::string::npos) seen.emplace_back(e.name, e.change);
  }
  std::vector<std::pair<std::string, FolderChange>> expected = {
      {"a.yml", FolderChange::Written}, {"b.yml", FolderChange::MovedIn}, {"a.yml", FolderChange::Removed}};
  EXPECT_EQ(seen, expected);
  (*watcher)->Stop();
}

TEST(FolderWatcher, ReportsTheFolderGoingAway) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  auto sub = dir.Path() / "policy";
  fs::create_directory(sub);
  Recorder recorder;
  auto watcher = FolderWatcher::Start(sub, recorder.Adder());
  ASSERT_TRUE(watcher.has_value());
  fs::remove(sub);
  ASSERT_TRUE(recorder.WaitForCount(1));
  EXPECT_EQ(recorder.Items().back().change, FolderChange::FolderGone);
}

TEST(FolderWatcher, MissingFolderIsAnError) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  auto watcher = FolderWatcher::Start(dir.Path() / "missing", [](const FolderEvent&) {});
  ASSERT_FALSE(watcher.has_value());
  EXPECT_NE(watcher.error().Message().find("missing"), std::string::npos);
}

TEST(FolderWatcher, StopFromItsOwnHandlerEndsReporting) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  Recorder recorder;
  // The handler stops first: once it records, the test may destroy the watcher.
  std::atomic<FolderWatcher*> self{nullptr};
  auto handler = recorder.Adder();
  auto started = FolderWatcher::Start(dir.Path(), [&](const FolderEvent& e) {
    self.load()->Stop();
    handler(e);
  });
  ASSERT_TRUE(started.has_value());
  std::unique_ptr<FolderWatcher> watcher = std::move(*started);
  self = watcher.get();
  test::writeText(dir.Path() / "x", "1");
  ASSERT_TRUE(recorder.WaitForCount(1));
  test::writeText(dir.Path() / "y", "2");
  watcher.reset();  // joins the ended thread
  EXPECT_EQ(recorder.Items().size(), 1u);
}

}  // namespace
}  // namespace ovrin::platform
