/*
 * Exercises writeScreenshot on a real file system: it decodes a base64 image, writes it to a path
 * the caller chose, and returns that path with an optional error. Each test gets a fresh temporary
 * root holding two sibling folders, one for the program's data and one for screenshots. Accepted
 * paths are checked for content and permissions, refused ones for the exact reason and for leaving
 * existing files as they were.
 */
#include "tabwright/mcp/screenshot_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ovrin::mcp {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShot = "/9j/4G5ldyBzaG90";  // base64 of a JPEG marker and "new shot"
// A hex escape takes as many hex digits as follow it; it ends after E0 here only because n, like
// the o below, is not one.
constexpr std::string_view kShotBytes = "\xFF\xD8\xFF\xE0new shot";
// Starts with the same marker as the new shot, so it passes as a JPEG that may be replaced, while
// the differing words show whether it was.
constexpr std::string_view kOldShot = "\xFF\xD8\xFF\xE0old shot";

class ScreenshotFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = test::TempDir::Create("ovrin-shots");
    ASSERT_TRUE(dir.has_value());
    temp_.emplace(std::move(*dir));
    ASSERT_TRUE(platform::createDirs(dataDir(), fs::perms::owner_all));
    ASSERT_TRUE(platform::createDirs(shots(), fs::perms::owner_all));
  }
  fs::path dataDir() const { return temp_->Path() / "data"; }
  fs::path shots() const { return temp_->Path() / "shots"; }

  // Empty until SetUp fills it, and dataDir() and shots() dereference it, so neither may be called
  // earlier.
  std::optional<test::TempDir> temp_;
};

TEST_F(ScreenshotFileTest, AGoodPathGetsTheImageReadableByTheUserAlone) {
  // The capitals show that the check of the ending ignores case.
  const auto fresh = (shots() / "chart.JPEG").string();
  auto written = writeScreenshot(fresh, kShot, dataDir());
  ASSERT_FALSE(written.error) << written.error->Message();
  EXPECT_EQ(written.path, fresh);
  EXPECT_EQ(platform::readFile(fresh).value_or(""), kShotBytes);
  EXPECT_EQ(test::modeOf(fresh), fs::perms(0600));

  const auto older = shots() / "older.jpg";
  // The old file is readable by others; replacing it must narrow the mode to 0600, not carry 0644
  // over.
  ASSERT_TRUE(platform::writeFileAtomic(older, kOldShot, fs::perms(0644)));
  written = writeScreenshot(older.string(), kShot, dataDir());
  ASSERT_FALSE(written.error) << written.error->Message();
  EXPECT_EQ(platform::readFile(older).value_or(""), kShotBytes);
  EXPECT_EQ(test::modeOf(older), fs::perms(0600));
}

TEST_F(ScreenshotFileTest, PathsThatCouldClobberAFileAreRefusedAndNothingIsWritten) {
  const auto profile = shots() / "profile.jpg";  // a shell start-up file under a screenshot's name
  // The name would pass, so only a look at the bytes already there can refuse this one.
  ASSERT_TRUE(platform::writeFileAtomic(profile, "export PATH=/usr/bin\n", fs::perms(0644)));
  const auto auth = dataDir() / "auth.json.jpg";
  ASSERT_TRUE(platform::writeFileAtomic(auth, kOldShot, fs::perms(0600)));
  // Both links sit in the screenshot folder but lead into the data folder, one as a directory on
  // the way and one as the file itself.
  fs::create_symlink(dataDir(), shots() / "data-link");
  fs::create_symlink(auth, shots() / "innocent.jpg");
  fs::create_directory(shots() / "folder.jpg");
  struct Case {
    std::string path;
    std::string reason;
  };
  // The links and the ".." path are spelled as if outside the data folder, so they are caught only
  // when the path is resolved before it is compared. The auth file holds JPEG bytes, so its place
  // refuses it, not its content.
  const Case cases[] = {
      {"shot.jpg", "the path must be absolute"},
      {"../shots/shot.jpg", "the path must be absolute"},
      {(shots() / "chart.png").string(), "the file name must end in .jpg or .jpeg"},
      {(shots() / "chart").string(), "the file name must end in .jpg or .jpeg"},
      {profile.string(), "a file that is not a JPEG is there"},
      {(shots() / "folder.jpg").string(), "something other than a file is there"},
      {(dataDir() / "new.jpg").string(), "that is inside Ovrin's data directory"},
      {auth.string(), "that is inside Ovrin's data directory"},
      {(shots() / "data-link" / "new.jpg").string(), "that is inside Ovrin's data directory"},
      {(shots() / "innocent.jpg").string(), "that is inside Ovrin's data directory"},
      {(shots() / ".." / "data" / "x.jpg").string(), "that is inside Ovrin's data directory"},
      {(shots() / "a").string() + std::string(1, '\0') + ".jpg", "the path holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto written = writeScreenshot(c.path, kShot, dataDir());
    ASSERT_TRUE(written.error);
    // The message repeats the path as the caller gave it, not as resolved, including the NUL byte
    // in the last case.
    EXPECT_EQ(written.error->Message(), "writing screenshot to " + c.path + ": " + c.reason);
  }
  EXPECT_EQ(platform::readFile(profile).value_or(""), "export PATH=/usr/bin\n");
  EXPECT_EQ(platform::readFile(auth).value_or(""), kOldShot);
  EXPECT_FALSE(fs::exists(dataDir() / "new.jpg"));
  EXPECT_FALSE(fs::exists(dataDir() / "x.jpg"));
  EXPECT_FALSE(fs::exists(shots() / "chart.png"));
  // Only the auth file made above is left, so no temporary file stays behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dataDir()), fs::directory_iterator()), 1);
}

// A good path in a folder that is not there: the folder is not made, and
// the write fails with the system's reason.
TEST_F(ScreenshotFileTest, AMissingFolderIsNotMadeAndTheWriteFailsWithTheSystemsReason) {
  const auto missing = shots() / "missing" / "chart.jpg";
  auto written = writeScreenshot(missing.string(), kShot, dataDir());
  ASSERT_TRUE(written.error);
  // The path is reported on failure too.
  EXPECT_EQ(written.path, missing.string());
  const auto message = written.error->Message();
  // The prefix and the system's words are checked apart, leaving open what stands between them.
  EXPECT_TRUE(message.starts_with("writing screenshot to " + missing.string() + ": ")) << message;
  EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(shots() / "missing"));
}

}  // namespace
}  // namespace ovrin::mcp
