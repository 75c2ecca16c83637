/*
 * Checks writeAtomic, which writes to a temporary file and renames it over the target, so a failed
 * rename leaves the old content in place. The tests judge it by what is on disk afterwards:
 * content, mode bits, links and stray temporary files. The mode passed in applies to a new file;
 * an existing one keeps its own.
 */
#include "setup/write_atomic.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "temp_home.h"

namespace ovrin::setup {
namespace {

namespace fs = std::filesystem;

using test::TempHome;

using ovrin::test::modeOf;

// The names in a folder that are temporary files of a write.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Matches .tmp anywhere in the name, not just at its end. Subfolders are not searched, so
    // callers pass the folder that holds the real target.
    if (name.find(".tmp") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(WriteAtomic, ReplacesTheContentAndKeepsTheFilesMode) {
  TempHome home;
  home.Write("config.json", "old");
  // Differs from the 0644 passed below, so the check shows which of the two modes wins.
  fs::permissions(home.Path() / "config.json", fs::perms(0640));
  ASSERT_TRUE(writeAtomic(home.Path() / "config.json", "new", fs::perms(0644)).has_value());
  EXPECT_EQ(home.Read("config.json"), "new");
  EXPECT_EQ(modeOf(home.Path() / "config.json"), fs::perms(0640));
  EXPECT_TRUE(leftovers(home.Path()).empty());
}

TEST(WriteAtomic, GivesANewFileTheModeAskedForWhateverTheUmask) {
  TempHome home;
  // With a umask of 0 the system removes no permission bits, so 0600 can only come from
  // writeAtomic. The umask belongs to the whole process and is put back before the first
  // assertion, which could leave the test early.
  const mode_t oldUmask = ::umask(0);
  const Status written = writeAtomic(home.Path() / "new.json", "{}", fs::perms(0600));
  ::umask(oldUmask);
  ASSERT_TRUE(written.has_value()) << written.error().Message();
  EXPECT_EQ(home.Read("new.json"), "{}");
  EXPECT_EQ(modeOf(home.Path() / "new.json"), fs::perms(0600));
}

TEST(WriteAtomic, AFailedRenameLeavesTheTargetAsItWasAndNoTemporaryFile) {
  TempHome home;
  // A folder with an entry cannot be renamed over, but its parent takes the
  // temporary file: only the rename fails.
  home.Write("target/inside", "kept");
  const Status written = writeAtomic(home.Path() / "target", "new", fs::perms(0644));
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().Message().find("rename"), std::string::npos) << written.error().Message();
  EXPECT_TRUE(fs::is_directory(home.Path() / "target"));
  EXPECT_EQ(home.Read("target/inside"), "kept");
  EXPECT_TRUE(leftovers(home.Path()).empty());
}

TEST(WriteAtomic, WritesThroughALinkAndKeepsTheLink) {
  TempHome home;
  home.Write("dotfiles/claude.json", "old");
  fs::permissions(home.Path() / "dotfiles/claude.json", fs::perms(0600));
  fs::create_symlink(home.Path() / "dotfiles/claude.json", home.Path() / ".claude.json");
  ASSERT_TRUE(writeAtomic(home.Path() / ".claude.json", "new", fs::perms(0644)).has_value());
  // Renaming onto the link itself would put a regular file in its place, so the write has to go to
  // the file it points to. The temporary file belongs beside that file, which is why dotfiles is
  // searched below.
  EXPECT_TRUE(fs::is_symlink(home.Path() / ".claude.json"));
  EXPECT_EQ(home.Read("dotfiles/claude.json"), "new");
  EXPECT_EQ(modeOf(home.Path() / "dotfiles/claude.json"), fs::perms(0600));
  EXPECT_TRUE(leftovers(home.Path() / "dotfiles").empty());
}

TEST(WriteAtomic, FailsIntoAMissingFolderWithoutCreatingIt) {
  TempHome home;
  EXPECT_FALSE(writeAtomic(home.Path() / "absent" / "config.toml", "x", fs::perms(0600)).has_value());
  EXPECT_FALSE(home.Has("absent"));
}

}  // namespace
}  // namespace ovrin::setup
