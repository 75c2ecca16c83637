/*
 * Checks the Claude Desktop client, whose config file may live in more than one folder, and the
 * functions that work out those folders. TwoFolders gives the client a lookup that returns two
 * folders inside a TempHome, and a test decides which of them exist by creating them. The client
 * then goes through the existing folders in list order, and an install stops at the first error.
 * The ClaudeDesktopDirs tests cover the folder lists themselves, for Windows variables and for
 * Linux.
 */
#include "setup/claude_desktop.h"

#include <map>

#include <boost/json/parse.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "temp_home.h"

namespace ovrin::setup {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

using test::kURL;
using test::TempHome;
using ::testing::ElementsAre;

constexpr std::string_view kConfig = "claude_desktop_config.json";

// The store installation's folder and the classic one, inside the home.
struct TwoFolders {
  // Declared first because the two paths below are built from it; members are initialized in the
  // order they are declared.
  TempHome home;
  fs::path store = home.Path() / "store" / "Claude";
  fs::path classic = home.Path() / "classic" / "Claude";
  // The lambda captures this and reads store and classic when the client asks, so the object has
  // to stay where it was built for as long as the client is used.
  ClaudeDesktop client{[this]() -> Result<std::vector<fs::path>> { return std::vector{store, classic}; }};

  // Joining the home with an absolute path yields that absolute path, so a full folder path works
  // here as well as a relative one.
  json::value Config(const fs::path& dir) const { return json::parse(home.Read(dir / kConfig)); }
};

TEST(ClaudeDesktop, InstallWritesTheBridgeIntoEveryExistingFolder) {
  TwoFolders f;
  fs::create_directories(f.store);
  f.home.Write(f.classic / kConfig, R"({"mcpServers":{"other":{"command":"x"}},"theme":"dark"})");

  ASSERT_TRUE(f.client.Install(kURL, "tok").has_value());

  // The folder without a file gets one.
  const json::value entry = f.Config(f.store).at("mcpServers").at("ovrin");
  const fs::path command(std::string(entry.at("command").as_string()));
  EXPECT_TRUE(command.is_absolute());
  // /proc/self/exe is the running program, here the test binary, so the entry must start the same
  // executable that did the install. equivalent compares the files themselves, and another
  // spelling of the path would pass too.
  EXPECT_TRUE(fs::equivalent(command, "/proc/self/exe")) << command;
  EXPECT_EQ(entry.at("args"), json::array{"--mcp"});
  // Just command and args: the address and the token given to Install do not go into this file.
  EXPECT_EQ(entry.as_object().size(), 2u);

  const json::value classic = f.Config(f.classic);
  EXPECT_EQ(classic.at("mcpServers").at("ovrin"), entry);
  EXPECT_EQ(classic.at("mcpServers").at("other"), (json::object{{"command", "x"}}));
  EXPECT_EQ(classic.at("theme"), "dark");
  EXPECT_TRUE(f.client.IsMCPInstalled().value());
}

TEST(ClaudeDesktop, OnlyFoldersThatExistAreTouched) {
  TwoFolders f;
  fs::create_directories(f.classic);
  EXPECT_TRUE(f.client.IsAppInstalled().value());
  ASSERT_TRUE(f.client.Install(kURL, "tok").has_value());
  EXPECT_TRUE(f.home.Has(f.classic / kConfig));
  EXPECT_FALSE(f.home.Has(f.store));
}

TEST(ClaudeDesktop, WithoutADataFolderNothingIsInstalledOrWritten) {
  TwoFolders f;
  EXPECT_FALSE(f.client.IsAppInstalled().value());
  EXPECT_FALSE(f.client.IsMCPInstalled().value());
  const Status installed = f.client.Install(kURL, "tok");
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().Message(), "Claude Desktop data directory not found; run Claude Desktop once first");
  EXPECT_TRUE(f.client.Uninstall().has_value());
  EXPECT_FALSE(f.home.Has(f.store));
  EXPECT_FALSE(f.home.Has(f.classic));
}

TEST(ClaudeDesktop, UninstallRemovesTheEntryAndCreatesNoFile) {
  TwoFolders f;
  fs::create_directories(f.store);
  f.home.Write(f.classic / kConfig, R"({"mcpServers":{"other":{},"ovrin":{"command":"old"}}})");
  EXPECT_TRUE(f.client.IsMCPInstalled().value());

  ASSERT_TRUE(f.client.Uninstall().has_value());
  // The store folder exists but has no config file; uninstalling passes over it without writing an
  // empty one.
  EXPECT_FALSE(f.home.Has(f.store / kConfig));
  EXPECT_EQ(f.Config(f.classic), json::parse(R"({"mcpServers":{"other":{}}})"));
  EXPECT_FALSE(f.client.IsMCPInstalled().value());
}

TEST(ClaudeDesktop, TheFirstFailureStopsBeforeLaterFolders) {
  TwoFolders f;
  // The store folder comes first in the list, so its broken file ends the install before the
  // classic folder is reached. That is why no config file appears there below.
  f.home.Write(f.store / kConfig, "{not json");
  fs::create_directories(f.classic);
  EXPECT_FALSE(f.client.IsMCPInstalled().has_value());
  const Status installed = f.client.Install(kURL, "tok");
  ASSERT_FALSE(installed.has_value());
  EXPECT_NE(installed.error().Message().find(kConfig), std::string::npos) << installed.error().Message();
  EXPECT_EQ(f.home.Read(f.store / kConfig), "{not json");
  EXPECT_FALSE(f.home.Has(f.classic / kConfig));
}

TEST(ClaudeDesktopDirs, WindowsExaminesTheStoreFolderThenTheClassicOneWhenTheirVariablesAreSet) {
  // Joined with / like the result under test: on Linux a backslash is an ordinary character and
  // the joins add forward slashes, so a literal Windows path would not compare equal.
  const fs::path store = fs::path("C:\\Users\\ada\\AppData\\Local") / "Packages" / "Claude_pzs8sxrjxfjjc" /
                         "LocalCache" / "Roaming" / "Claude";
  const fs::path classic = fs::path("C:\\Users\\ada\\AppData\\Roaming") / "Claude";
  struct Case {
    // std::less<> lets find take the string_view directly, without building a std::string.
    std::map<std::string, std::string, std::less<>> env;
    std::vector<fs::path> dirs;
  };
  // Either variable alone gives its one folder. An empty APPDATA counts as unset, so the third
  // case yields the store folder only, and no variables at all yield an empty list.
  const Case cases[] = {
      {{{"LOCALAPPDATA", "C:\\Users\\ada\\AppData\\Local"}, {"APPDATA", "C:\\Users\\ada\\AppData\\Roaming"}},
       {store, classic}},
      {{{"APPDATA", "C:\\Users\\ada\\AppData\\Roaming"}}, {classic}},
      {{{"LOCALAPPDATA", "C:\\Users\\ada\\AppData\\Local"}, {"APPDATA", ""}}, {store}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(windowsClaudeDesktopDirs(lookup), c.dirs);
  }
}

TEST(ClaudeDesktopDirs, LinuxUsesClaudeInTheConfigFolder) {
  TempHome home;
  EXPECT_THAT(claudeDesktopDirs().value(), ElementsAre(home.Path() / ".config" / "Claude"));
  // TempHome leaves this variable unset, which is why the first check sees ~/.config. Once set, it
  // takes the place of that folder, and the result is listed although the home has neither folder.
  ovrin::test::ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
  EXPECT_THAT(claudeDesktopDirs().value(), ElementsAre(fs::path("/xdg/Claude")));
}

TEST(ClaudeDesktopDirs, TheDefaultClientFindsTheLinuxFolder) {
  TempHome home;
  EXPECT_FALSE(ClaudeDesktop().IsAppInstalled().value());
  fs::create_directories(home.Path() / ".config" / "Claude");
  EXPECT_TRUE(ClaudeDesktop().IsAppInstalled().value());
}

}  // namespace
}  // namespace ovrin::setup
