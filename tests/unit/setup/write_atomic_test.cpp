/*
 * Exercises the atomic write on a real temporary folder, looking past the returned status at what
 * the disk holds afterwards. The mode argument applies to a new file only; an existing one keeps
 * its own. Most cases also search the folder of the real target for temporary files, which must be
 * gone after success and after a failed rename alike.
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

using ovrin::test::mode_of;

// The names in a folder that are temporary files of a write.
std::vector<std::string> leftovers(const fs::path& dir) {
  // Recognises temporary files by ".tmp" in their name, so it has to follow the naming in
  // writeAtomic. Subfolders are not searched.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST(WriteAtomic, ReplacesTheContentAndKeepsTheFilesMode) {
  TempHome home;
  home.write("config.json", "old");
  // Differs from the 0644 passed below, so a kept mode can be told from an applied one.
  fs::permissions(home.path() / "config.json", fs::perms(0640));
  ASSERT_TRUE(writeAtomic(home.path() / "config.json", "new", fs::perms(0644)).has_value());
  EXPECT_EQ(home.read("config.json"), "new");
  EXPECT_EQ(mode_of(home.path() / "config.json"), fs::perms(0640));
  EXPECT_TRUE(leftovers(home.path()).empty());
}

TEST(WriteAtomic, GivesANewFileTheModeAskedForWhateverTheUmask) {
  TempHome home;
  // With a umask of 0 nothing is masked off, so 0600 can only come from the write itself. The
  // umask belongs to the whole process and is put back before any assertion can leave the test.
  const mode_t old_umask = ::umask(0);
  const Status written = writeAtomic(home.path() / "new.json", "{}", fs::perms(0600));
  ::umask(old_umask);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(home.read("new.json"), "{}");
  EXPECT_EQ(mode_of(home.path() / "new.json"), fs::perms(0600));
}

TEST(WriteAtomic, AFailedRenameLeavesTheTargetAsItWasAndNoTemporaryFile) {
  TempHome home;
  // A folder with an entry cannot be renamed over, but its parent takes the
  // temporary file: only the rename fails.
  home.write("target/inside", "kept");
  const Status written = writeAtomic(home.path() / "target", "new", fs::perms(0644));
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().message().find("rename"), std::string::npos) << written.error().message();
  EXPECT_TRUE(fs::is_directory(home.path() / "target"));
  EXPECT_EQ(home.read("target/inside"), "kept");
  EXPECT_TRUE(leftovers(home.path()).empty());
}

TEST(WriteAtomic, WritesThroughALinkAndKeepsTheLink) {
  TempHome home;
  home.write("dotfiles/claude.json", "old");
  fs::permissions(home.path() / "dotfiles/claude.json", fs::perms(0600));
  fs::create_symlink(home.path() / "dotfiles/claude.json", home.path() / ".claude.json");
  // A rename onto the link's own path would replace the link with a plain file, so the write has
  // to resolve the link first.
  ASSERT_TRUE(writeAtomic(home.path() / ".claude.json", "new", fs::perms(0644)).has_value());
  EXPECT_TRUE(fs::is_symlink(home.path() / ".claude.json"));
  EXPECT_EQ(home.read("dotfiles/claude.json"), "new");
  EXPECT_EQ(mode_of(home.path() / "dotfiles/claude.json"), fs::perms(0600));
  // Looks beside the real file, not beside the link.
  EXPECT_TRUE(leftovers(home.path() / "dotfiles").empty());
}

TEST(WriteAtomic, FailsIntoAMissingFolderWithoutCreatingIt) {
  TempHome home;
  EXPECT_FALSE(writeAtomic(home.path() / "absent" / "config.toml", "x", fs::perms(0600)).has_value());
  EXPECT_FALSE(home.has("absent"));
}

}  // namespace
}  // namespace ovrin::setup
