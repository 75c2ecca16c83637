#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

#include <gtest/gtest.h>

namespace ovrin::test {

// The permission bits of path, as fs::perms(0600) compares with them.
inline std::filesystem::perms modeOf(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// Replaces the file's content with text, as a user's editor or a script
// would (in place, not through a rename); a failed write fails the test.
inline void writeText(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  EXPECT_TRUE(out) << "writing " << file;
}

}  // namespace ovrin::test
