/*
 * Runs a Node client script against a tool server in this process and checks what the client
 * received. spineOf starts the script with the server's address and token, waits for it, and
 * returns the JSON it wrote, keyed by the name of each exchange. One test checks the answers
 * themselves; the other repeats the session while many unauthenticated peers keep the server busy.
 * No browser is ever connected, so a well-formed call is expected to end in the "not connected"
 * answer.
 */
#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/process.h"
#include "support/fixture_server.h"
#include "support/slow_body_attack.h"
#include "support/temp_dir.h"
#include "support/tool_server.h"

namespace ovrin {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// What the TypeScript SDK's client, which nobody here wrote, saw of the
// server (see spine.mjs); fails the test when the client fails.
json::object spineOf(const test::ServedToolServer& served) {
  auto dir = test::TempDir::Create("ovrin-e2e").value();
  auto output = dir.Path() / "seen.json";
  auto log = dir.Path() / "node.log";
  auto node = platform::Process::Start({OVRIN_NODE,
                                        {OVRIN_E2E_DIR "/mcp_client/spine.mjs", served.URL(),
                                         std::string(test::ServedToolServer::kToken), output.string()},
                                        {},
                                        log});
  EXPECT_TRUE(node.has_value()) << node.error().Message();
  // The ASSERT macros can't be used in a function that returns a value, so failures are recorded
  // with EXPECT and an empty object is returned, which callers must check for.
  if (!node) return {};
  // A script still running after 120 seconds does not compare equal to 0 and so counts as failed
  // too.
  auto exit = node->WaitExit(120s);
  EXPECT_EQ(exit, 0) << platform::readFile(log).value_or("");
  if (exit != 0) return {};
  return json::parse(platform::readFile(output).value()).as_object();
}

// Reads just the first content item. A missing key throws, which fails the test.
std::string textOf(const json::object& seen, const char* key) {
  return std::string(seen.at(key).at("content").at(0).at("text").as_string());
}

TEST(MCPClient, ListsTheToolAndGetsCorrectiveAnswers) {
  test::ServedToolServer served(std::make_shared<browser::Browser>(std::make_shared<config::ConfigStore>()));
  auto seen = spineOf(served);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.at("server").at("name"), "Ovrin Browser");
  auto tools = seen.at("tools").as_array();
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].at("name"), "ovrin-browser");
  EXPECT_EQ(tools[0].at("description").as_string(), test::fixtureText("mcp/tool_description.txt"));
  // Compared as parsed JSON, so the order of object keys and the spacing in the fixture don't
  // matter, while the description above must match its fixture character for character.
  EXPECT_EQ(tools[0].at("inputSchema"), json::parse(test::fixtureText("mcp/tool_schema.json")));

  EXPECT_EQ(seen.at("invalid").at("isError"), true);
  EXPECT_TRUE(textOf(seen, "invalid").starts_with("invalid call, nothing was executed:\n{")) << textOf(seen, "invalid");
  // In a raw string the backslashes are literal: the answer carries JSON as text, with its inner
  // quotes escaped.
  EXPECT_NE(textOf(seen, "invalid").find(R"(\"tab\" must be \"new\" or a 7-char hex id from list, got \"zz\")"),
            std::string::npos);
  EXPECT_EQ(textOf(seen, "valid"), "Browser is not connected. Click connect in the Ovrin app");
  EXPECT_EQ(seen.at("valid").at("isError"), true);
  EXPECT_NE(textOf(seen, "empty").find("empty call. Example: "), std::string::npos);
}

// More peers than the server has places send heads without the token and
// trickle the bodies they announce; the client's whole session goes through
// meanwhile, again and again through two rounds of the attack.
TEST(MCPClient, IsServedWhilePeersWithoutTheTokenTrickleBodies) {
  test::ServedToolServer served(std::make_shared<browser::Browser>(std::make_shared<config::ConfigStore>()));
  constexpr int kPeers = 130;
  test::SlowBodyAttack attack(served.port, kPeers);
  // The sessions start only once the first 130 answers are in, when the attack is known to be
  // under way.
  ASSERT_TRUE(attack.WaitAnswered(kPeers, 60s));
  // Two more rounds from here: with 130 answered so far, the loop runs until 390.
  const auto roundsEnd = attack.Answered() + 2 * kPeers;
  const auto deadline = std::chrono::steady_clock::now() + 300s;
  // Both limits are tested between sessions, so a session already begun is finished. The check
  // after the loop tells whether the rounds were reached or the time ran out.
  while (attack.Answered() < roundsEnd && std::chrono::steady_clock::now() < deadline) {
    auto seen = spineOf(served);
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.at("tools").as_array().size(), 1u);
    ASSERT_EQ(textOf(seen, "valid"), "Browser is not connected. Click connect in the Ovrin app");
  }
  EXPECT_GE(attack.Answered(), roundsEnd);
  auto answers = attack.Answers();
  // A single kind of answer is allowed, and the next line shows that it is 401. The size is
  // checked first because indexing a map adds a missing key.
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_GE(answers[401], static_cast<std::size_t>(kPeers));
}

}  // namespace
}  // namespace ovrin
