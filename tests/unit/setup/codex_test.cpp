/*
 * Checks the Codex client, which keeps its entry in ~/.codex/config.toml and rewrites that file
 * when it installs. The tests prepare the folder or file in a TempHome, run the client, and
 * compare exact text where layout matters or parsed tables where only values do. The .codex folder
 * is enough for the app to count as installed; without it an install fails and creates nothing. A
 * file that does not parse is refused and kept as it was.
 */
#include "setup/codex.h"

#include <optional>
#include <string>

#include <toml++/toml.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "temp_home.h"

namespace ovrin::setup {
namespace {

namespace fs = std::filesystem;

using test::kURL;
using test::TempHome;

constexpr std::string_view kConfig = ".codex/config.toml";

// Holds values that a rewrite could easily damage: the largest signed 64-bit integer, a
// hexadecimal number, a date, inline tables inside tables, an array of tables, and an inline table
// inside a mixed array.
constexpr std::string_view kUserConfig = R"(model = "o3"
big = 9223372036854775807
mask = 0xFF
ratio = 1.50
when = 1979-05-27T07:32:00Z

[mcp_servers.other]
command = "npx"
args = ["-y", "pkg"]
env = { A = "b", nested = { deep = true } }

[[profiles]]
name = "p"
limits = { tokens = 5 }

[tui]
mixed = [1, { inline = "stays" }]
)";

TEST(Codex, InstallWritesTheEntryAsSectionsWithTheTimeoutAsAnInteger) {
  TempHome home;
  fs::create_directories(home.Path() / ".codex");
  Codex client;
  EXPECT_TRUE(client.IsAppInstalled().value());
  EXPECT_FALSE(client.IsMCPInstalled().value());

  ASSERT_TRUE(client.Install(kURL, "tok").has_value());
  EXPECT_EQ(home.Read(kConfig),
            "[mcp_servers.ovrin]\n"
            "tool_timeout_sec = 120\n"
            "url = \"http://127.0.0.1:16767/mcp\"\n"
            "\n"
            "[mcp_servers.ovrin.http_headers]\n"
            "Authorization = \"Bearer tok\"\n");
  const toml::table written = toml::parse(home.Read(kConfig));
  const auto entry = written["mcp_servers"]["ovrin"];
  // value<std::int64_t>() would also convert a float such as 120.0, so the type is checked on its
  // own first.
  ASSERT_TRUE(entry["tool_timeout_sec"].is_integer());
  EXPECT_EQ(entry["tool_timeout_sec"].value<std::int64_t>(), 120);
  EXPECT_EQ(entry["url"].value<std::string>(), kURL);
  EXPECT_EQ(entry["http_headers"]["Authorization"].value<std::string>(), "Bearer tok");
  // The file did not exist before, so this is the mode the client chose: the entry holds the
  // bearer token, and only the owner may read or write it.
  EXPECT_EQ(ovrin::test::modeOf(home.Path() / kConfig), fs::perms(0600));
  EXPECT_TRUE(client.IsMCPInstalled().value());
}

TEST(Codex, InstallAndUninstallKeepEveryOtherValue) {
  TempHome home;
  home.Write(kConfig, kUserConfig);
  const toml::table before = toml::parse(kUserConfig);
  Codex client;

  ASSERT_TRUE(client.Install(kURL, "tok").has_value());
  toml::table installed = toml::parse(home.Read(kConfig));
  ASSERT_TRUE(installed["mcp_servers"]["ovrin"].is_table());
  // With the new entry erased, the rest must equal the user's file. Comparing tables looks at keys
  // and values, not at order or layout, which the exact text in the next test covers.
  installed["mcp_servers"].as_table()->erase("ovrin");
  EXPECT_EQ(installed, before);

  ASSERT_TRUE(client.Uninstall().has_value());
  EXPECT_EQ(toml::parse(home.Read(kConfig)), before);
  EXPECT_FALSE(client.IsMCPInstalled().value());
}

TEST(Codex, EveryNestedTableOfTheRewrittenFileIsASection) {
  TempHome home;
  home.Write(kConfig, kUserConfig);
  ASSERT_TRUE(Codex().Install(kURL, "tok").has_value());
  // Keys come out sorted and inline tables such as env, nested and limits become sections of their
  // own, with [tui] ahead of the [[profiles]] array. Values stay equal but their spelling may
  // change: 1.50 is written as 1.5, while 0xFF stays hexadecimal.
  EXPECT_EQ(home.Read(kConfig),
            "big = 9223372036854775807\n"
            "mask = 0xFF\n"
            "model = \"o3\"\n"
            "ratio = 1.5\n"
            "when = 1979-05-27T07:32:00Z\n"
            "\n"
            "[mcp_servers.other]\n"
            "args = [ \"-y\", \"pkg\" ]\n"
            "command = \"npx\"\n"
            "\n"
            "[mcp_servers.other.env]\n"
            "A = \"b\"\n"
            "\n"
            "[mcp_servers.other.env.nested]\n"
            "deep = true\n"
            "\n"
            "[mcp_servers.ovrin]\n"
            "tool_timeout_sec = 120\n"
            "url = \"http://127.0.0.1:16767/mcp\"\n"
            "\n"
            "[mcp_servers.ovrin.http_headers]\n"
            "Authorization = \"Bearer tok\"\n"
            "\n"
            "[tui]\n"
            "mixed = [ 1, { inline = \"stays\" } ]\n"  // TOML has no other way inside such an array
            "\n"
            "[[profiles]]\n"
            "name = \"p\"\n"
            "\n"
            "[profiles.limits]\n"
            "tokens = 5\n");
}

TEST(Codex, InstallingTwiceLeavesOneEntryWithTheCurrentToken) {
  TempHome home;
  home.Write(kConfig, "[mcp_servers.other]\nurl = \"x\"\n");
  Codex client;
  ASSERT_TRUE(client.Install(kURL, "old").has_value());
  ASSERT_TRUE(client.Install(kURL, "new").has_value());
  const toml::table written = toml::parse(home.Read(kConfig));
  // other and ovrin; a second install that added instead of replacing would not leave the new
  // token as the only one.
  EXPECT_EQ(written["mcp_servers"].as_table()->size(), 2u);
  EXPECT_EQ(written["mcp_servers"]["ovrin"]["http_headers"]["Authorization"].value<std::string>(), "Bearer new");
}

TEST(Codex, InstallMakesATableOfWhateverStoodForTheServers) {
  struct Case {
    std::string_view content;
    std::optional<std::string> otherURL;  // a server of the user's, kept
  };
  // The number 3 cannot hold entries and is replaced by a table. The inline table already is one,
  // so its other server has to survive beside ovrin.
  const Case cases[] = {
      {"mcp_servers = 3\n", std::nullopt},
      {"mcp_servers = { other = { url = \"x\" } }\n", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TempHome home;
    home.Write(kConfig, c.content);
    ASSERT_TRUE(Codex().Install(kURL, "tok").has_value());
    const toml::table written = toml::parse(home.Read(kConfig));
    EXPECT_EQ(written["mcp_servers"]["ovrin"]["tool_timeout_sec"].value<std::int64_t>(), 120);
    // A path that does not exist in the parsed file reads as an empty optional, which equals the
    // nullopt of the first case.
    EXPECT_EQ(written["mcp_servers"]["other"]["url"].value<std::string>(), c.otherURL);
  }
}

TEST(Codex, WithoutItsFolderNothingIsInstalledOrCreated) {
  TempHome home;
  Codex client;
  EXPECT_FALSE(client.IsAppInstalled().value());
  EXPECT_FALSE(client.IsMCPInstalled().value());
  EXPECT_FALSE(client.Install(kURL, "tok").has_value());
  EXPECT_TRUE(client.Uninstall().has_value());
  EXPECT_FALSE(home.Has(".codex"));
}

TEST(Codex, UninstallLeavesAFileWithoutTheEntryUntouched) {
  TempHome home;
  home.Write(kConfig, kUserConfig);
  ASSERT_TRUE(Codex().Uninstall().has_value());
  // The text is compared byte for byte. Its unsorted keys and its 1.50 would both change in a
  // rewrite, so equality means that the client found no entry and wrote nothing.
  EXPECT_EQ(home.Read(kConfig), kUserConfig);
}

TEST(Codex, InvalidTOMLIsAnErrorNamingTheFileAndTheFileStays) {
  TempHome home;
  home.Write(kConfig, "model = \"o3\"\n[mcp_servers\n");
  Codex client;
  const auto installed = client.IsMCPInstalled();
  ASSERT_FALSE(installed.has_value());
  EXPECT_NE(installed.error().Message().find("config.toml"), std::string::npos) << installed.error().Message();
  EXPECT_NE(installed.error().Message().find("line 2"), std::string::npos) << installed.error().Message();
  EXPECT_FALSE(client.Install(kURL, "tok").has_value());
  EXPECT_FALSE(client.Uninstall().has_value());
  EXPECT_EQ(home.Read(kConfig), "model = \"o3\"\n[mcp_servers\n");
}

}  // namespace
}  // namespace ovrin::setup
