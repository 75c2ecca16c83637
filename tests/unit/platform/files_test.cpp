/*
 * Exercises the helpers that create folders and read and write files, against a fresh temporary
 * folder per test. create_dirs and write_file_atomic act first, then mode_of, read_file or a
 * folder listing looks at what is really on disk. Failures are expected as error results, not as
 * exceptions.
 */
#include "platform/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace ovrin::platform {
namespace {

namespace fs = std::filesystem;

using test::mode_of;

TEST(Files, CreateDirsGivesEveryNewFolderTheModeWhateverTheUmask) {
  auto dir = test::TempDir::create("ovrin-test").value();
  // A umask of 077 would cut a requested 0755 down to 0700, so the mode checks pass only if the
  // mode is applied regardless of it.
  auto old_umask = ::umask(077);
  auto nested = dir.path() / "a" / "b" / "c";
  ASSERT_TRUE(create_dirs(nested, fs::perms(0755)).has_value());
  ::umask(old_umask);
  EXPECT_EQ(mode_of(dir.path() / "a"), fs::perms(0755));
  EXPECT_EQ(mode_of(nested), fs::perms(0755));
  EXPECT_TRUE(create_dirs(nested, fs::perms(0755)).has_value());  // existing is fine
}

TEST(Files, CreateDirsFailsWhenAFileIsInTheWay) {
  auto dir = test::TempDir::create("ovrin-test").value();
  ASSERT_TRUE(write_file_atomic(dir.path() / "f", "x", fs::perms(0644)).has_value());
  // f is a regular file, so no folder can be made below it.
  EXPECT_FALSE(create_dirs(dir.path() / "f" / "sub", fs::perms(0755)).has_value());
}

TEST(Files, WriteAtomicReplacesContentWithExactModeAndLeavesNoTemporary) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto file = dir.path() / "auth.json";
  ASSERT_TRUE(write_file_atomic(file, "first", fs::perms(0644)).has_value());
  ASSERT_TRUE(write_file_atomic(file, "second", fs::perms(0600)).has_value());
  EXPECT_EQ(read_file(file).value(), "second");
  EXPECT_EQ(mode_of(file), fs::perms(0600));
  // The one entry is the target itself; a leftover temporary would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Files, ErrorsNameThePathAndTheCause) {
  auto dir = test::TempDir::create("ovrin-test").value();
  auto missing = dir.path() / "nope" / "x";
  auto read = read_file(missing);
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().message().find(missing.string()), std::string::npos);
  EXPECT_NE(read.error().message().find("No such file"), std::string::npos);
  EXPECT_FALSE(write_file_atomic(missing, "x", fs::perms(0644)).has_value());
}

}  // namespace
}  // namespace ovrin::platform
