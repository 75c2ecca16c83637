/*
 * Checks how the Claude Code client adds and removes its server entry in ~/.claude.json while the
 * rest of the user's file keeps its values. A TempHome must exist before the client is called,
 * because it redirects $HOME to a fresh folder; the tests then compare what the client leaves
 * there as text or parsed JSON. A missing file blocks an install but not an uninstall. Content
 * that is not a JSON object makes reading, installing and uninstalling fail, with the file
 * unchanged.
 */
#include "setup/claude_code.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "temp_home.h"

namespace ovrin::setup {
namespace {

using test::kURL;
using test::TempHome;

// The number 12345678901234567890 is too big for a signed 64-bit integer and would lose its last
// digits as a double, and 1.50 would lose its zero, so they show whether numbers are kept as text.
// The top-level keys stand in reverse order to make the sorting visible.
constexpr std::string_view kUserFile =
    R"({"zeta":{"n":12345678901234567890},"mcpServers":{"other":{"command":"x","args":["--y"]}},"alpha":1.50})";

TEST(ClaudeCode, InstallAndUninstallKeepEverythingElseInTheFile) {
  TempHome home;
  home.Write(".claude.json", kUserFile);
  ClaudeCode client;

  ASSERT_TRUE(client.Install(kURL, "tok").has_value());
  EXPECT_EQ(home.Read(".claude.json"),
            "{\n"
            "  \"alpha\": 1.50,\n"
            "  \"mcpServers\": {\n"
            "    \"other\": {\n"
            "      \"args\": [\n"
            "        \"--y\"\n"
            "      ],\n"
            "      \"command\": \"x\"\n"
            "    },\n"
            "    \"ovrin\": {\n"
            "      \"headers\": {\n"
            "        \"Authorization\": \"Bearer tok\"\n"
            "      },\n"
            "      \"type\": \"http\",\n"
            "      \"url\": \"http://127.0.0.1:16767/mcp\"\n"
            "    }\n"
            "  },\n"
            "  \"zeta\": {\n"
            "    \"n\": 12345678901234567890\n"
            "  }\n"
            "}");
  EXPECT_TRUE(client.IsMCPInstalled().value());

  ASSERT_TRUE(client.Uninstall().has_value());
  // Only the ovrin member goes. The sorted, indented layout from the install stays, so
  // uninstalling restores the user's values but not the original one-line text.
  EXPECT_EQ(home.Read(".claude.json"),
            "{\n"
            "  \"alpha\": 1.50,\n"
            "  \"mcpServers\": {\n"
            "    \"other\": {\n"
            "      \"args\": [\n"
            "        \"--y\"\n"
            "      ],\n"
            "      \"command\": \"x\"\n"
            "    }\n"
            "  },\n"
            "  \"zeta\": {\n"
            "    \"n\": 12345678901234567890\n"
            "  }\n"
            "}");
  EXPECT_FALSE(client.IsMCPInstalled().value());
}

TEST(ClaudeCode, InstallingTwiceLeavesOneEntryWithTheCurrentToken) {
  TempHome home;
  home.Write(".claude.json", R"({"mcpServers":{"other":{}}})");
  ClaudeCode client;
  ASSERT_TRUE(client.Install(kURL, "old").has_value());
  ASSERT_TRUE(client.Install(kURL, "new").has_value());
  // The object is held by value because the parsed document is a temporary that ends with this
  // statement; a reference into it would dangle.
  const auto servers = boost::json::parse(home.Read(".claude.json")).at("mcpServers").as_object();
  // The two are other and ovrin: the second install replaced the first entry instead of adding to
  // it.
  EXPECT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers.at("ovrin").at("headers").at("Authorization"), "Bearer new");
}

TEST(ClaudeCode, InstallNeedsTheFileClaudeCodeCreates) {
  TempHome home;
  ClaudeCode client;
  EXPECT_FALSE(client.IsAppInstalled().value());
  EXPECT_FALSE(client.IsMCPInstalled().value());
  const Status installed = client.Install(kURL, "tok");
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().Message(), "~/.claude.json not found; run Claude Code once first");
  // With no file there is no entry to remove, which counts as success and must not create the
  // file.
  EXPECT_TRUE(client.Uninstall().has_value());
  EXPECT_FALSE(home.Has(".claude.json"));
}

TEST(ClaudeCode, InstallReplacesAnMCPServersThatIsNotAnObject) {
  TempHome home;
  // An array cannot hold a named entry, so the install puts an object in its place and "stray" is
  // lost, which leaves ovrin as the single member.
  home.Write(".claude.json", R"({"mcpServers":["stray"]})");
  ClaudeCode client;
  EXPECT_FALSE(client.IsMCPInstalled().value());
  ASSERT_TRUE(client.Install(kURL, "tok").has_value());
  const auto servers = boost::json::parse(home.Read(".claude.json")).at("mcpServers").as_object();
  EXPECT_EQ(servers.size(), 1u);
  EXPECT_TRUE(client.IsMCPInstalled().value());
}

TEST(ClaudeCode, UninstallLeavesAFileWithoutTheEntryUntouched) {
  // Any rewrite of the first text would show, since its keys are unsorted and its spacing uneven.
  // In the second, ovrin is a string value and not a member name, so it must not be taken for the
  // entry.
  const std::string_view cases[] = {
      R"({"b":1,  "a":2})",
      R"({"mcpServers":"ovrin"})",
      R"({"mcpServers":{"other":{}}})",
  };
  for (auto content : cases) {
    SCOPED_TRACE(content);
    TempHome home;
    home.Write(".claude.json", content);
    ASSERT_TRUE(ClaudeCode().Uninstall().has_value());
    EXPECT_EQ(home.Read(".claude.json"), content);
  }
}

TEST(ClaudeCode, AFileThatIsNotAJSONObjectFailsEveryOperationAndStaysAsItWas) {
  // The first text is cut off, while the other two are valid JSON of the wrong kind. The app still
  // counts as installed in each case, because that answer does not depend on the content.
  for (std::string_view content : {"{\"mcpServers\": {", "[]", "null"}) {
    SCOPED_TRACE(content);
    TempHome home;
    home.Write(".claude.json", content);
    ClaudeCode client;
    EXPECT_TRUE(client.IsAppInstalled().value());
    const auto installed = client.IsMCPInstalled();
    ASSERT_FALSE(installed.has_value());
    EXPECT_NE(installed.error().Message().find(".claude.json"), std::string::npos) << installed.error().Message();
    EXPECT_FALSE(client.Install(kURL, "tok").has_value());
    EXPECT_FALSE(client.Uninstall().has_value());
    EXPECT_EQ(home.Read(".claude.json"), content);
  }
}

}  // namespace
}  // namespace ovrin::setup
