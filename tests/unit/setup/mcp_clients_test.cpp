/*
 * Checks the common entry point to the MCP clients, which lists those present in the home, passes
 * an install or uninstall to the one with the given ID, and has records that convert to JSON for
 * the front end. Tests make clients present by creating what each looks for, change entries
 * through MCPClients, and read the list again. One unreadable client fails the whole list, and an
 * unknown ID is refused.
 */
#include "setup/mcp_clients.h"

#include <boost/json/parse.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "setup/mcp_server_info.h"
#include "temp_home.h"

namespace ovrin::setup {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

using test::kURL;
using test::TempHome;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Every client present, none with the entry.
void installAllClients(const TempHome& home) {
  // Claude Code is recognized by its file and the other two by a folder. The file holds "{}"
  // because it must parse as an object for its entry to be looked up.
  home.Write(".claude.json", "{}");
  fs::create_directories(home.Path() / ".config" / "Claude");
  fs::create_directories(home.Path() / ".codex");
}

TEST(MCPClients, ListsNothingWhenNoClientIsPresent) {
  TempHome home;
  auto listed = MCPClients().ListMCPClients();
  ASSERT_TRUE(listed.has_value()) << listed.error().Message();
  EXPECT_THAT(*listed, IsEmpty());
}

TEST(MCPClients, ListsThePresentClientsWithWhetherEachHasTheEntry) {
  TempHome home;
  installAllClients(home);
  MCPClients clients;
  ASSERT_TRUE(clients.InstallMCPClient("claude-code", kURL, "tok").has_value());
  ASSERT_TRUE(clients.InstallMCPClient("codex", kURL, "tok").has_value());
  // The order of the list is left open. Claude Desktop is listed with false because its folder
  // exists but nothing was installed there.
  EXPECT_THAT(clients.ListMCPClients().value(),
              UnorderedElementsAre(MCPClientStatus{"claude-desktop", "Claude Desktop", false},
                                   MCPClientStatus{"claude-code", "Claude Code", true},
                                   MCPClientStatus{"codex", "Codex", true}));

  ASSERT_TRUE(clients.UninstallMCPClient("codex").has_value());
  EXPECT_THAT(clients.ListMCPClients().value(),
              UnorderedElementsAre(MCPClientStatus{"claude-desktop", "Claude Desktop", false},
                                   MCPClientStatus{"claude-code", "Claude Code", true},
                                   MCPClientStatus{"codex", "Codex", false}));
}

TEST(MCPClients, AClientThatCannotBeReadFailsTheWholeList) {
  TempHome home;
  installAllClients(home);
  // This replaces the valid "{}", so the client is still present but whether it has the entry
  // cannot be told. The list reports that as an error instead of showing false or leaving the
  // client out.
  home.Write(".claude.json", "{");
  auto listed = MCPClients().ListMCPClients();
  ASSERT_FALSE(listed.has_value());
  EXPECT_NE(listed.error().Message().find(".claude.json"), std::string::npos) << listed.error().Message();
}

TEST(MCPClients, AnUnknownIDIsNamedInTheError) {
  TempHome home;
  installAllClients(home);
  MCPClients clients;
  const Status installed = clients.InstallMCPClient("cursor", kURL, "tok");
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().Message(), "unknown MCP client: cursor");
  // IDs are matched with their case: "Codex" is the display name, "codex" the ID.
  const Status uninstalled = clients.UninstallMCPClient("Codex");
  ASSERT_FALSE(uninstalled.has_value());
  EXPECT_EQ(uninstalled.error().Message(), "unknown MCP client: Codex");
  EXPECT_EQ(home.Read(".claude.json"), "{}");
}

TEST(MCPClients, TheFrontEndReadsTheRecordsUnderTheirFieldNames) {
  // These keys are what the front end reads, so renaming one or changing its type has to fail
  // here.
  EXPECT_EQ(json::value_from(MCPClientStatus{"codex", "Codex", true}),
            json::parse(R"({"ID":"codex","Name":"Codex","MCPInstalled":true})"));
  EXPECT_EQ(json::value_from(MCPServerInfo{"http://127.0.0.1:16767/mcp", "tok"}),
            json::parse(R"({"URL":"http://127.0.0.1:16767/mcp","Token":"tok"})"));
}

}  // namespace
}  // namespace ovrin::setup
