/*
 * Runs a Node script as a client of the tool server, then checks what the client saw. The script
 * gets the server's address, its token and a path, and writes its findings there as JSON. The
 * checks cover the server's name, the single tool with its description and schema, and the answers
 * to an invalid, a valid and an empty call.
 */
#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"
#include "support/tool_server.h"

namespace ovrin {
namespace {

namespace json = boost::json;

// The TypeScript SDK's client, which nobody here wrote, against the server.
TEST(McpClient, ListsTheToolAndGetsCorrectiveAnswers) {
  // This browser is never connected, which is why even the valid call below is answered with an
  // error.
  test::ServedToolServer served(std::make_shared<browser::Browser>(std::make_shared<config::ConfigStore>()));
  auto dir = test::TempDir::create("ovrin-e2e").value();
  auto output = dir.path() / "seen.json";
  auto log = dir.path() / "node.log";
  auto node = platform::Process::start({OVRIN_NODE,
                                        {OVRIN_E2E_DIR "/mcp_client/spine.mjs", served.url(),
                                         std::string(test::ServedToolServer::kToken), output.string()},
                                        {},
                                        log});
  ASSERT_TRUE(node.has_value()) << node.error().message();
  auto exit = node->wait_exit(std::chrono::seconds(120));
  // Checked before the output is read, so a failed script shows its log instead of a parse error.
  ASSERT_EQ(exit, 0) << platform::read_file(log).value_or("");

  auto seen = json::parse(platform::read_file(output).value()).as_object();
  EXPECT_EQ(seen.at("server").at("name"), "Ovrin Browser");
  auto tools = seen.at("tools").as_array();
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].at("name"), "ovrin-browser");
  EXPECT_EQ(tools[0].at("description").as_string(), test::fixture_text("mcp/tool_description.txt"));
  EXPECT_EQ(tools[0].at("inputSchema"), json::parse(test::fixture_text("mcp/tool_schema.json")));

  auto text_of = [&](const char* key) { return std::string(seen.at(key).at("content").at(0).at("text").as_string()); };
  EXPECT_EQ(seen.at("invalid").at("isError"), true);
  EXPECT_TRUE(text_of("invalid").starts_with("invalid call, nothing was executed:\n{")) << text_of("invalid");
  // The backslashes are matched literally: the message sits inside JSON text, where its quotes are
  // escaped.
  EXPECT_NE(text_of("invalid").find(R"(\"tab\" must be \"new\" or a 7-char hex id from list, got \"zz\")"), std::string::npos);
  EXPECT_EQ(text_of("valid"), "Browser is not connected. Click connect in the Ovrin app");
  EXPECT_EQ(seen.at("valid").at("isError"), true);
  EXPECT_NE(text_of("empty").find("empty call. Example: "), std::string::npos);
}

}  // namespace
}  // namespace ovrin
