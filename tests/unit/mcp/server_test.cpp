/*
 * Drives the tool server over real loopback connections and pins its answers layer by layer: Host,
 * token and Origin checks, HTTP method and body size, JSON-RPC errors, then the tool call's own
 * validation, authorisation and connection test. A test first prepares browser_ or the options,
 * then calls start(), and from then on talks to port_ through post and callTool, or through
 * rawPing where the exact bytes of the head matter. The browser is never connected, so a tool call
 * that passes all checks ends with the "not connected" text. The closing tests cover shutdown,
 * serving without a token and how an error's target is named.
 */
#include "tabwright/mcp/server.h"
#include "tabwright/mcp/verbs/recording.h"

#include <atomic>
#include <thread>

#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/error_text.h"
#include "support/fixture_server.h"
#include "support/http_client.h"
#include "support/raw_client.h"
#include "support/recording_logger.h"
#include "support/slow_body_attack.h"
#include "support/tool_server.h"
#include "tabwright/browser/tab/element_errors.h"

namespace ovrin::mcp {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using test::httpCall;
using test::HTTPCall;

constexpr std::string_view kToken = test::ServedToolServer::kToken;

// One tool server per test, started by start().
class ServerTest : public ::testing::Test {
 protected:
  // Must run before any request, as port_ is 0 until then. server_ shares ownership, so the Server
  // can still be reached while served_ is being torn down.
  void start(std::vector<ServerOption> options = {}) {
    served_.emplace(browser_, std::move(options));
    server_ = served_->server;
    port_ = served_->port;
  }

  // Adds the token and the content type to the caller's headers, so a refusal seen through post is
  // not about a missing token. If the exchange itself fails, the test is marked failed and goes on
  // with a default reply.
  test::HTTPReply post(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    headers.emplace_back("Authorization", "Bearer " + std::string(kToken));
    headers.emplace_back("Content-Type", "application/json");
    auto reply = httpCall(port_, HTTPCall{"POST", "/mcp", std::move(headers), std::move(body)});
    EXPECT_TRUE(reply.has_value()) << reply.error().Message();
    return reply.value_or(test::HTTPReply{});
  }

  // The answer, as it came, to a ping with fields (whole lines) in its head,
  // sent as no HTTP client would send it.
  std::string rawPing(const std::string& fields) const {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // The length is computed from the body, and "Connection: close" asks the server to end the
    // connection after its answer, which marks where the answer stops.
    return test::rawExchange(port_, "POST /mcp HTTP/1.1\r\n" + fields +
                                         "Content-Type: application/json\r\nContent-Length: " +
                                         std::to_string(ping.size()) + "\r\nConnection: close\r\n\r\n" + ping);
  }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }

  // The result of a tools/call with the given arguments JSON (empty: none).
  json::object callTool(std::string_view arguments) {
    // Empty arguments leave the key out altogether, which is a different request from one with an
    // empty object.
    std::string params = arguments.empty() ? R"({"name":"ovrin-browser"})"
                                           : R"({"name":"ovrin-browser","arguments":)" + std::string(arguments) + "}";
    auto reply = post(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":)" + params + "}");
    EXPECT_EQ(reply.status, 200);
    // Refusals of a tool call also arrive as a result, with isError set. A JSON-RPC error has no
    // result member, so as_object() would throw and fail the test.
    return json::parse(reply.body).as_object()["result"].as_object();
  }

  std::shared_ptr<browser::Browser> browser_ = std::make_shared<browser::Browser>(std::make_shared<config::ConfigStore>());
  std::optional<test::ServedToolServer> served_;
  std::shared_ptr<Server> server_;
  int port_ = 0;
};

// The header's value must be "Bearer " and the token, byte for byte as sent.
TEST_F(ServerTest, BearerCheckIsExactAndComesFirst) {
  start();
  struct Case {
    // No value means that the header line is not sent at all, unlike a header with an empty value.
    std::optional<std::string> authorization;
    int status;
  };
  const std::string token(kToken);
  // Near misses around the one accepted form: the scheme's case, the number of spaces, and a token
  // cut short, lengthened or doubled. The last two need the raw request, because HTTP parsing
  // normally strips blanks after a value.
  const Case cases[] = {
      {"Bearer " + token, 200},
      {std::nullopt, 401},
      {"bearer " + token, 401},
      {"Bearer" + token, 401},
      {"Bearer  " + token, 401},
      {"Bearer wrong", 401},
      {"Basic " + token, 401},
      {"Bearer ", 401},
      {"Bearer " + token.substr(0, token.size() - 1), 401},  // a prefix
      {"Bearer " + token.substr(0, 1), 401},
      {"Bearer " + token.substr(1), 401},
      {"Bearer " + token + "x", 401},  // extra bytes
      {"Bearer " + token + token, 401},
      {"Bearer " + token + " ", 401},  // blanks a parser drops
      {"Bearer " + token + "\t", 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authorization.value_or("<none>"));
    auto answer = rawPing(host() + (c.authorization ? "Authorization: " + *c.authorization + "\r\n" : ""));
    EXPECT_EQ(test::statusOf(answer), c.status) << answer;
    if (c.status == 401) {
      // Each refusal has the same body and challenge, so the answer does not tell how close the
      // token was.
      EXPECT_TRUE(answer.ends_with("\r\n\r\nUnauthorized\n")) << answer;
      EXPECT_NE(answer.find("\r\nWWW-Authenticate: Bearer\r\n"), std::string::npos) << answer;
    }
  }
}

// Only a request that names this server gets through: a name rebound to
// 127.0.0.1 (DNS rebinding), another port or no Host at all is refused, the
// token notwithstanding; a token folded over lines is no token.
TEST_F(ServerTest, HostMustNameThisServerAndTheTokenStandOnItsLine) {
  start();
  const std::string port = std::to_string(port_);
  const std::string token(kToken);
  const std::string bearer = "Authorization: Bearer " + token + "\r\n";
  struct Case {
    std::string what;
    std::string fields;
    int status;
  };
  // The 403 cases all carry the right token, so Host alone refuses them; the two 401 cases have a
  // right Host, so the folded token does. The name is compared without regard to case, but the
  // port must be there and match.
  const Case cases[] = {
      {"the address and port", host() + bearer, 200},
      {"localhost and the port", "Host: localhost:" + port + "\r\n" + bearer, 200},
      {"localhost in capitals", "Host: LOCALHOST:" + port + "\r\n" + bearer, 200},
      {"no Host", bearer, 403},
      {"an empty Host", "Host: \r\n" + bearer, 403},
      {"a foreign name", "Host: evil.example:" + port + "\r\n" + bearer, 403},
      {"a name ending in the address", "Host: 127.0.0.1.evil.example:" + port + "\r\n" + bearer, 403},
      {"the address without the port", "Host: 127.0.0.1\r\n" + bearer, 403},
      {"another port", "Host: 127.0.0.1:1\r\n" + bearer, 403},
      {"IPv6 loopback", "Host: [::1]:" + port + "\r\n" + bearer, 403},
      {"the token folded onto a line of its own", host() + "Authorization: Bearer\r\n " + token + "\r\n", 401},
      {"the token followed by a folded line", host() + "Authorization: Bearer " + token + "\r\n x\r\n", 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::statusOf(rawPing(c.fields)), c.status);
  }
  // HTTP/1.0 has no Host to insist on; this server does.
  auto old = test::rawExchange(port_, "POST /mcp HTTP/1.0\r\n" + bearer + "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(test::statusOf(old), 403) << old;
}

// Peers without the token that send a head announcing a large body and then
// trickle it, more of them than the server has places, are answered on the
// head and let go, so an agent with the token is served all the while.
TEST_F(ServerTest, AnAgentIsServedWhilePeersWithoutTheTokenTrickleBodies) {
  start();
  constexpr int kPeers = 130;
  test::SlowBodyAttack attack(port_, kPeers);
  // Measuring starts only once as many answers as there are peers have been counted, so the attack
  // is known to be under way.
  ASSERT_TRUE(attack.WaitAnswered(kPeers, 60s));
  // Calls all through two more rounds of the attack, whatever their phase.
  const auto roundsEnd = attack.Answered() + 2 * kPeers;
  // Bounds the loop if the peers stop being answered. With 130 answers counted at the start, for
  // example, it runs until 390 or until the two minutes are over.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  int calls = 0;
  while (attack.Answered() < roundsEnd && std::chrono::steady_clock::now() < deadline) {
    // Calls httpCall directly, not post, so that the first failed call ends the test and names its
    // number.
    auto reply = httpCall(port_, {"POST", "/mcp", {{"Authorization", "Bearer " + std::string(kToken)},
                                                    {"Content-Type", "application/json"}},
                                   R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"});
    ASSERT_TRUE(reply.has_value()) << "call " << calls << ": " << reply.error().Message();
    ASSERT_EQ(reply->status, 200);
    ++calls;
  }
  // The loop also ends at the deadline; this tells the two endings apart.
  EXPECT_GE(attack.Answered(), roundsEnd);
  auto answers = attack.Answers();
  // A single distinct status, together with the count below, means that the peers were given 401
  // and nothing else.
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_GE(answers[401], static_cast<std::size_t>(kPeers));
}

TEST_F(ServerTest, ForeignOriginsAreRefusedEvenWithTheToken) {
  start();
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // Loopback origins pass over plain http with any valid port or none. A longer name that merely
  // begins with the address, a malformed port, "null" and https are refused.
  for (auto [origin, status] : std::initializer_list<std::pair<const char*, int>>{
           {"http://127.0.0.1:5173", 200},
           {"http://localhost", 200},
           {"http://[::1]:8080", 200},
           {"http://evil.example", 403},
           {"http://127.0.0.1.evil.example", 403},
           {"http://localhost:80x", 403},
           {"null", 403},
           {"https://127.0.0.1", 403},
       }) {
    SCOPED_TRACE(origin);
    EXPECT_EQ(post(ping, {{"Origin", origin}}).status, status);
  }
}

TEST_F(ServerTest, TransportAnswersByMessageKind) {
  start();
  // The token is sent along so that 405 speaks about the method and is not hidden by a 401.
  auto withAuth = [](std::string method) {
    return HTTPCall{std::move(method), "/mcp", {{"Authorization", "Bearer " + std::string(kToken)}}, ""};
  };
  EXPECT_EQ(httpCall(port_, withAuth("GET")).value().status, 405);
  EXPECT_EQ(httpCall(port_, withAuth("DELETE")).value().status, 405);

  // Without an id the message is a notification, which gets an acceptance and no body.
  auto note = post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_EQ(note.status, 202);
  EXPECT_EQ(note.body, "");

  auto garbage = post("{not json");
  EXPECT_EQ(garbage.status, 400);
  EXPECT_EQ(json::parse(garbage.body).at("error").at("code"), -32700);
  // The id could not be read from the broken text, so the error carries null.
  EXPECT_EQ(json::parse(garbage.body).at("id"), nullptr);

  // The ping inside is valid by itself; the array around it makes it an invalid request.
  auto batch = post(R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])");
  EXPECT_EQ(json::parse(batch.body).at("error").at("code"), -32600);

  // An unknown method is an error inside an ordinary 200 reply, and the id comes back as the
  // string it was, not as a number.
  auto unknown = post(R"({"jsonrpc":"2.0","id":"x-1","method":"resources/list"})");
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(json::parse(unknown.body).at("error").at("code"), -32601);
  EXPECT_EQ(json::parse(unknown.body).at("id"), "x-1");
}

TEST_F(ServerTest, OversizedBodiesAreRefusedBeforeTheyAreRead) {
  start();
  // Five MiB of blanks are no JSON either, so 413 instead of 400 shows that the size was judged
  // first.
  auto reply = post(std::string(5 * 1024 * 1024, ' '));
  EXPECT_EQ(reply.status, 413);
}

TEST_F(ServerTest, InitializeNegotiatesTheProtocolVersion) {
  start();
  // A version the server knows is echoed; an unknown one is answered with 2025-11-25 instead of an
  // error, leaving the client to decide whether to go on.
  for (auto [asked, answered] : std::initializer_list<std::pair<const char*, const char*>>{
           {"2025-06-18", "2025-06-18"}, {"2024-11-05", "2024-11-05"}, {"1999-01-01", "2025-11-25"}}) {
    // In the format string doubled braces stand for single ones; only the lone pair takes the
    // version.
    auto reply = post(fmt::format(
        R"({{"jsonrpc":"2.0","id":1,"method":"initialize","params":{{"protocolVersion":"{}","capabilities":{{}},"clientInfo":{{"name":"t","version":"1"}}}}}})",
        asked));
    auto result = json::parse(reply.body).at("result").as_object();
    EXPECT_EQ(result.at("protocolVersion"), answered);
    EXPECT_EQ(result.at("serverInfo").at("name"), "Ovrin Browser");
    EXPECT_EQ(result.at("serverInfo").at("version"), "0.5.0");
    EXPECT_TRUE(result.at("capabilities").as_object().contains("tools"));
  }
}

TEST_F(ServerTest, ListsTheOneToolWithTheAgreedDescriptionAndItsSchemaByteForByte) {
  start();
  auto reply = post(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
  // Searches the raw body, because parsing would hide differences in spacing and key order that
  // this test is meant to catch.
  EXPECT_NE(reply.body.find(R"("inputSchema":)" + test::fixtureText("mcp/tool_schema.json")), std::string::npos)
      << reply.body;
  auto tools = json::parse(reply.body).at("result").at("tools").as_array();
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].at("name"), "ovrin-browser");
  EXPECT_EQ(tools[0].at("description").as_string(), test::fixtureText("mcp/tool_description.txt"));
}

TEST_F(ServerTest, ToolCallsAnswerInvalidRefusedOrNotConnected) {
  // Counts how often the authoriser is asked; atomic because the callback may run on a server
  // thread.
  std::atomic<int> asked = 0;
  start({WithAuth([&](const Context&, const Action& action) -> Status {
    ++asked;
    if (action.name == "eval") return fail("action \"eval\" is blocked by policy");
    return {};
  })});

  auto invalid = callTool(R"({"tabs":[{"tab":"zz","output":"none"}]})");
  EXPECT_EQ(invalid.at("isError"), true);
  auto text = std::string(invalid.at("content").at(0).at("text").as_string());
  EXPECT_TRUE(text.starts_with("invalid call, nothing was executed:\n{\n  \"tabs\": [")) << text;
  // Still zero: an invalid call is turned down as a whole before any of its actions reaches the
  // authoriser.
  EXPECT_EQ(asked, 0);

  auto empty = callTool("");
  EXPECT_EQ(empty.at("isError"), true);
  EXPECT_NE(std::string(empty.at("content").at(0).at("text").as_string()).find("empty call. Example:"), std::string::npos);

  // Authorisation comes before the connection test.
  auto refused = callTool(
      R"({"tabs":[{"tab":"abc1234","output":"none","actions":[{"reason":"r","action":"eval","js":"1"}]}]})");
  // The browser is not connected here either, so getting the policy's text shows which test came
  // first.
  EXPECT_EQ(refused.at("content").at(0).at("text"), "action \"eval\" is blocked by policy");
  EXPECT_EQ(refused.at("isError"), true);

  // This action passes the authoriser, so the call gets as far as the connection test.
  auto valid = callTool(R"({"browser":[{"reason":"find the tab","action":"list"}]})");
  EXPECT_EQ(valid.at("content").at(0).at("text"), "Browser is not connected. Click connect in the Ovrin app");
  EXPECT_EQ(valid.at("isError"), true);
}

TEST_F(ServerTest, ActionRulesRefuseDeniedVerbsButNeverListOrClose) {
  auto denied = std::make_shared<policy::Policy>();
  // The star denies every verb that the rules apply to, which makes list and close below real
  // exceptions and not merely unlisted verbs.
  denied->actions.denyList = {"*"};
  browser_->WithPolicy(denied);
  start();
  auto click = callTool(
      R"({"tabs":[{"tab":"abc1234","output":"none","actions":[{"reason":"r","action":"click","id":"a3f81c2"}]}]})");
  EXPECT_EQ(click.at("content").at(0).at("text"), "action \"click\" is blocked by policy");
  // Both exempt verbs travel in one call, so a denial of either would replace the connection text
  // with a policy text.
  auto listAndClose = callTool(
      R"({"browser":[{"reason":"r","action":"list"}],"tabs":[{"tab":"abc1234","output":"none","actions":[{"reason":"r","action":"close"}]}]})");
  EXPECT_EQ(listAndClose.at("content").at(0).at("text"), "Browser is not connected. Click connect in the Ovrin app");
}

TEST_F(ServerTest, ShutdownClosesTheLoggerOnceAndOnlyAfterServing) {
  auto logger = std::make_shared<test::RecordingLogger>();
  // This server never serves, so its shutdown succeeds but leaves the logger open. The same logger
  // goes to the second server, and the final count covers both.
  auto idle = newServer(std::make_shared<browser::Browser>(std::make_shared<config::ConfigStore>()), std::make_shared<config::ConfigStore>(), {WithLogger(logger)});
  EXPECT_TRUE(idle->Shutdown(Context::Background()).has_value());
  EXPECT_EQ(logger->Closes(), 0);

  start({WithLogger(logger)});
  auto [ctx, cancel] = withTimeout(Context::Background(), std::chrono::seconds(10));
  EXPECT_TRUE(server_->Shutdown(ctx).has_value());
  // Shutting down again must succeed and must not close the logger a second time.
  EXPECT_TRUE(server_->Shutdown(ctx).has_value());
  served_.reset();  // its own shutdown is the third
  EXPECT_EQ(logger->Closes(), 1);
}

TEST(ServerToken, ServingNeedsAToken) {
  auto server = newServer(std::make_shared<browser::Browser>(std::make_shared<config::ConfigStore>()), std::make_shared<config::ConfigStore>());
  // Port 0 lets the system pick a free one. The listener is open before serving, so the refusal
  // cannot come from a failed bind.
  auto listener = net::TCPListener::Open("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value());
  auto served = server->ListenAndServe(std::move(*listener));
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error().Message(), "AuthToken is required for HTTP transport");
  // The entry point that takes an address must refuse in the same words as the one that takes a
  // listener.
  EXPECT_EQ(test::errorText(server->ListenAndServeHTTP("127.0.0.1:0")), "AuthToken is required for HTTP transport");
}

TEST(TargetOf, NamesTheElementByDescriptionThenByTheErrorsSelectorThenByID) {
  const auto refused = browser::ErrNotEnabled("button [a3f81c2]");
  const auto unnamed = Error("timed out");
  struct Case {
    std::string desc;
    const Error* err;
    std::string target;
  };
  // A real description wins, but a bare "ok" does not count as one and gives way to the ID.
  // Without a description the selector held by the error is used, as in "button [a3f81c2]"; a
  // plain Error holds none, so "timed out" leads back to "a3f81c2".
  const Case cases[] = {
      {R"(button "Save")", nullptr, R"(button "Save")"},
      {"ok", nullptr, "a3f81c2"},
      {"", &refused, "button [a3f81c2]"},
      {"", &unnamed, "a3f81c2"},
  };
  for (const auto& c : cases) EXPECT_EQ(targetOf("a3f81c2", c.desc, c.err), c.target) << c.desc;
}

}  // namespace
}  // namespace ovrin::mcp
