/*
 * Exercises createDirs, writeFileAtomic and readFile on a real temporary folder and reads the
 * results back from disk. Each test makes its own folder, so no files pass between them. The umask
 * belongs to the whole process, so the test that changes it puts the old value back before it
 * checks the modes. Failures are expected as errors in the returned value.
 */
#include "platform/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace ovrin::platform {
namespace {

namespace fs = std::filesystem;

using test::modeOf;

TEST(Files, CreateDirsGivesEveryNewFolderTheModeWhateverTheUmask) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  // With this umask a plain mkdir asking for 0755 would yield 0700, so createDirs can't leave the
  // mode to mkdir alone.
  auto oldUmask = ::umask(077);
  auto nested = dir.Path() / "a" / "b" / "c";
  ASSERT_TRUE(createDirs(nested, fs::perms(0755)).has_value());
  ::umask(oldUmask);
  EXPECT_EQ(modeOf(dir.Path() / "a"), fs::perms(0755));
  EXPECT_EQ(modeOf(nested), fs::perms(0755));
  EXPECT_TRUE(createDirs(nested, fs::perms(0755)).has_value());  // existing is fine
}

TEST(Files, CreateDirsFailsWhenAFileIsInTheWay) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  ASSERT_TRUE(writeFileAtomic(dir.Path() / "f", "x", fs::perms(0644)).has_value());
  EXPECT_FALSE(createDirs(dir.Path() / "f" / "sub", fs::perms(0755)).has_value());
}

TEST(Files, WriteAtomicReplacesContentWithExactModeAndLeavesNoTemporary) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  auto file = dir.Path() / "auth.json";
  ASSERT_TRUE(writeFileAtomic(file, "first", fs::perms(0644)).has_value());
  ASSERT_TRUE(writeFileAtomic(file, "second", fs::perms(0600)).has_value());
  EXPECT_EQ(readFile(file).value(), "second");
  EXPECT_EQ(modeOf(file), fs::perms(0600));
  // Counts directory entries: a temporary left by either write would make this 2 or more.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(Files, ErrorsNameThePathAndTheCause) {
  auto dir = test::TempDir::Create("ovrin-test").value();
  auto missing = dir.Path() / "nope" / "x";
  auto read = readFile(missing);
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().Message().find(missing.string()), std::string::npos);
  EXPECT_NE(read.error().Message().find("No such file"), std::string::npos);
  EXPECT_FALSE(writeFileAtomic(missing, "x", fs::perms(0644)).has_value());
}

}  // namespace
}  // namespace ovrin::platform
