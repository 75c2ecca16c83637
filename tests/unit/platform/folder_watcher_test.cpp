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
  auto dir = test::TempDir::create("ovrin-test").value();
  Recorder recorder;
  auto watcher = FolderWatcher::start(dir.path(), recorder.adder());
  ASSERT_TRUE(watcher.has_value()) << watcher.error().message();

  {
    std::ofstream out(dir.path() / "a.yml");
    out << "one";
    out.flush();
    out << "two";
  }  // one event when the writer closes, not one per write
  ASSERT_TRUE(recorder.wait_for_count(1));
  ASSERT_TRUE(write_file_atomic(dir.path() / "b.yml", "x", fs::perms(0644)).has_value());
  fs::remove(dir.path() / "a.yml");
  ASSERT_TRUE(recorder.wait_for_count(5));

  // The atomic write's temporary file is written and moved out under its own
  // name; what matters is the target's moved_in.
  std::vector<std::pair<std::string, FolderChange>> seen;
  for (const auto& e : recorder.items()) {
    if (e.name.find(".tmp-") == std::string::npos) seen.emplace_back(e.name, e.change);
  }
  std::vector<std::pair<std::string, FolderChange>> expected = {
      {"a.yml", FolderChange::written}, {"b.yml", FolderChange::moved_in}, {"a.yml", FolderChange::removed}};
  EXPECT_EQ(seen, expected);
  (*watcher)->stop();
}

TEST(FolderWatcher, ReportsTheFolderGoingAway) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto sub = dir.path() / "policy";
  fs::create_directory(sub);
  Recorder recorder;
  auto watcher = FolderWatcher::start(sub, recorder.adder());
  ASSERT_TRUE(watcher.has_value());
  fs::remove(sub);
  ASSERT_TRUE(recorder.wait_for_count(1));
  EXPECT_EQ(recorder.items().back().change, FolderChange::folder_gone);
}

TEST(FolderWatcher, MissingFolderIsAnError) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto watcher = FolderWatcher::start(dir.path() / "missing", [](const FolderEvent&) {});
  ASSERT_FALSE(watcher.has_value());
  EXPECT_NE(watcher.error().message().find("missing"), std::string::npos);
}

TEST(FolderWatcher, StopFromItsOwnHandlerEndsReporting) {
  auto dir = test::TempDir::create("ovrin-test").value();
  Recorder recorder;
  // The handler stops first: once it records, the test may destroy the watcher.
  std::atomic<FolderWatcher*> self{nullptr};
  auto handler = recorder.adder();
  auto started = FolderWatcher::start(dir.path(), [&](const FolderEvent& e) {
    self.load()->stop();
    handler(e);
  });
  ASSERT_TRUE(started.has_value());
  std::unique_ptr<FolderWatcher> watcher = std::move(*started);
  self = watcher.get();
  test::write_text(dir.path() / "x", "1");
  ASSERT_TRUE(recorder.wait_for_count(1));
  test::write_text(dir.path() / "y", "2");
  watcher.reset();  // joins the ended thread
  EXPECT_EQ(recorder.items().size(), 1u);
}

}  // namespace
}  // namespace ovrin::platform
