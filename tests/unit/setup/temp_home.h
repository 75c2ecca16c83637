/*
 * Gives the setup tests a throwaway home, so that clients read and write there and not in the real
 * one. Construct a TempHome before calling a client, then seed files with Write and inspect the
 * outcome with Read and Has.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ovrin::setup::test {

inline constexpr std::string_view kURL = "http://127.0.0.1:16767/mcp";

// A home folder of the test's own: $HOME points at it and $XDG_CONFIG_HOME
// is unset, so every client looks here.
class TempHome {
 public:
  TempHome() = default;

  const std::filesystem::path& Path() const { return dir_.Path(); }

  void Write(const std::filesystem::path& relative, std::string_view content) const {
    const auto file = Path() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

  // A missing file reads as an empty string, just like an empty one; use Has to tell them apart.
  std::string Read(const std::filesystem::path& relative) const {
    std::ostringstream content;
    content << std::ifstream(Path() / relative, std::ios::binary).rdbuf();
    return content.str();
  }

  bool Has(const std::filesystem::path& relative) const { return std::filesystem::exists(Path() / relative); }

 private:
  // Must stay first: home_ takes its path from it, and members are destroyed in reverse order, so
  // the folder outlasts the variables.
  ovrin::test::TempDir dir_ = ovrin::test::TempDir::Create("ovrin-setup").value();
  ovrin::test::ScopedEnv home_{"HOME", dir_.Path().c_str()};
  ovrin::test::ScopedEnv configHome_{"XDG_CONFIG_HOME", nullptr};
};

}  // namespace ovrin::setup::test
