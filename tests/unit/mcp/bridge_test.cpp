/*
 * Runs a Bridge against an echo server playing the backend and pins what the caller gets: the
 * backend's own result when a call goes through, a fixed sentence when it does not. The fixture
 * tests build a bridge with a matching or a wrong token and push raw params JSON through
 * HandleToolCall. The remaining tests need no backend: one maps errors to text directly, the other
 * checks which settings ListenAndServeOn demands before it reads.
 */
#include "tabwright/mcp/bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json/parse.hpp>

#include "net/http_client.h"
#include "support/echo_mcp_server.h"
#include "support/error_text.h"

namespace ovrin::mcp {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

constexpr std::string_view kNotRunning = "Ovrin is not running. Open Ovrin Browser, connect Chrome, and try again.";

class BridgeTest : public ::testing::Test {
 protected:
  mcp_protocol::ToolResult call(Bridge& bridge, std::string_view paramsJSON) {
    auto params = json::parse(paramsJSON).as_object();
    // Absent arguments become JSON null here, since at() would throw on the missing key; the whole
    // params object goes along beside them.
    const json::value arguments = params.contains("arguments") ? params.at("arguments") : json::value();
    return bridge.HandleToolCall(ctx(), {.arguments = arguments, .params = params});
  }
  std::unique_ptr<Bridge> bridge(std::string token) {
    auto made = std::make_unique<Bridge>();
    made->backendURL = backend_.URL();
    made->authToken = std::move(token);
    return made;
  }
  const Context& ctx() const { return deadline_.ctx; }

  // One 30-second budget covers all calls of a test together, not each call.
  CancelableContext deadline_ = withTimeout(Context::Background(), 30s);
  test::EchoMCPServer backend_;
};

std::string text(const mcp_protocol::ToolResult& result) {
  return result.content.empty() ? std::string() : result.content.front().text;
}

TEST_F(BridgeTest, ForwardsTheCallUnchangedAndReturnsTheBackendsResultUnchanged) {
  auto forwarding = bridge("right");
  // The _meta member lies outside arguments, so finding it in the echo shows that the params were
  // not rebuilt from name and arguments alone.
  constexpr std::string_view kParams = R"({"name":"echo","arguments":{"tabs":[]},"_meta":{"progressToken":"p1"}})";
  auto result = call(*forwarding, kParams);
  EXPECT_TRUE(result.isError);  // the backend's own flag
  EXPECT_EQ(json::parse(text(result)), json::parse(kParams));
  ASSERT_EQ(result.content.size(), 2u);
  EXPECT_EQ(result.content[1].mimeType, "image/jpeg");
}

TEST_F(BridgeTest, TellsTheUserWhatToDoAndReconnectsOnceTheProgramIsBack) {
  auto forwarding = bridge("right");
  EXPECT_EQ(json::parse(text(call(*forwarding, R"({"name":"echo"})"))).at("name"), "echo");
  backend_.Stop();
  auto down = call(*forwarding, R"({"name":"echo"})");
  EXPECT_TRUE(down.isError);
  EXPECT_EQ(text(down), kNotRunning);
  EXPECT_EQ(text(call(*forwarding, R"({"name":"echo"})")), kNotRunning);
  // The same Bridge object is used on both sides of the outage, so it must recover without being
  // rebuilt.
  backend_.Restart();
  EXPECT_EQ(json::parse(text(call(*forwarding, R"({"name":"echo"})"))).at("name"), "echo");

  auto refused = bridge("wrong");
  EXPECT_EQ(text(call(*refused, R"({"name":"echo"})")), "Ovrin rejected the auth token. Restart Ovrin and try again.");
}

TEST(BridgeErrors, AreDecidedByWhatFailed) {
  struct Case {
    Error err;
    std::string_view text;
  };
  // The error's type and status decide: 401 and 500 share a type, yet only 401 gets the token
  // sentence, while 500 falls through to the prefix plus its message.
  for (const auto& c : std::vector<Case>{
           {Error::Of<NetworkError>("connect: timed out", true), kNotRunning},
           {Error::Of<DeadlineExceeded>("context deadline exceeded"), "Request to Ovrin timed out. Try again."},
           {Error::Of<net::HTTPStatusError>("answered 401", 401), "Ovrin rejected the auth token. Restart Ovrin and try again."},
           {Error::Of<net::HTTPStatusError>("answered 500", 500), "Ovrin bridge: answered 500"},
           // Words alone decide nothing.
           {Error("connection refused: 401 Unauthorized timeout"), "Ovrin bridge: connection refused: 401 Unauthorized timeout"},
       }) {
    EXPECT_EQ(friendlyBridgeError(&c.err), c.text) << c.err.Message();
  }
  EXPECT_EQ(friendlyBridgeError(nullptr), "");
}

TEST(BridgeServing, RefusesMissingSettingsBeforeReadingAnything) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);  // never written: a read would block
  Bridge bridge;
  // Both settings are empty at this point, so this also fixes the order: the URL is reported
  // before the token.
  EXPECT_EQ(test::errorText(bridge.ListenAndServeOn(Context::Background(), in[0], STDERR_FILENO)), "BackendURL is required");
  bridge.backendURL = "http://127.0.0.1:1/mcp";
  EXPECT_EQ(test::errorText(bridge.ListenAndServeOn(Context::Background(), in[0], STDERR_FILENO)), "AuthToken is required");
  ::close(in[0]);
  ::close(in[1]);
}

}  // namespace
}  // namespace ovrin::mcp
