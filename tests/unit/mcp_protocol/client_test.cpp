/*
 * Drives the MCP client over HTTP and checks both what it returns and which kind of error it
 * gives. The fixture's tests talk to an echo backend that accepts one bearer token; the last test
 * serves a hand-written event stream instead. A call yields either a result or a typed error, so
 * each test first asserts which one it got before looking inside.
 */
#include "mcp_protocol/client.h"

#include <gtest/gtest.h>

#include <thread>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "net/http_client.h"
#include "net/http_server.h"
#include "support/echo_mcp_server.h"
#include "support/ports.h"

namespace ovrin::mcp_protocol {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

class MCPClientTest : public ::testing::Test {
 protected:
  MCPClient client(std::string token) {
    return MCPClient({.url = backend_.URL(), .headers = {{"Authorization", "Bearer " + token}}});
  }
  const Context& ctx() const { return deadline_.ctx; }

  // One 30 second budget covers all the calls of a test, so a backend that never answers fails the
  // test instead of hanging it.
  CancelableContext deadline_ = withTimeout(Context::Background(), 30s);
  test::EchoMCPServer backend_;
};

TEST_F(MCPClientTest, InitializesAndForwardsACallWithItsMetadataUnchanged) {
  auto mcp = client("right");
  ASSERT_TRUE(mcp.Initialize(ctx(), "2025-11-25", "tester", "0.1.0"));
  // The backend sends the params it received back as text, so a dropped or altered _meta would
  // show in the comparison below. That comparison is between JSON values, so member order does not
  // matter.
  auto params = json::parse(R"({"name":"echo","arguments":{"n":1},"_meta":{"progressToken":7}})").as_object();
  auto result = mcp.CallTool(ctx(), params);
  ASSERT_TRUE(result) << result.error().Message();
  // A tool's own failure is still a result, with isError set; only a JSON-RPC error, as for the
  // unknown name below, becomes an RPCError.
  EXPECT_TRUE(result->isError);
  ASSERT_EQ(result->content.size(), 2u);
  EXPECT_EQ(json::parse(result->content[0].text), json::value(params));
  EXPECT_EQ(result->content[1].data, "AAAA");
  EXPECT_EQ(result->content[1].mimeType, "image/jpeg");

  auto unknown = mcp.CallTool(ctx(), json::parse(R"({"name":"nope"})").as_object());
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(is<RPCError>(unknown.error()));
}

TEST_F(MCPClientTest, FailuresCarryTheirKind) {
  auto refused = client("wrong").Initialize(ctx(), "2025-11-25", "tester", "0.1.0");
  ASSERT_FALSE(refused);
  ASSERT_TRUE(is<net::HTTPStatusError>(refused.error()));
  EXPECT_EQ(as<net::HTTPStatusError>(refused.error())->status, 401);

  // With nobody answering there is no HTTP status to report, so this failure must be a
  // NetworkError, unlike the 401 above.
  auto closed = test::HeldPort::Refusing().value();
  MCPClient nowhere({.url = closed.URL("/mcp"), .headers = {}});
  auto unreachable = nowhere.Initialize(ctx(), "2025-11-25", "tester", "0.1.0");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(is<NetworkError>(unreachable.error())) << unreachable.error().Message();
}

TEST(MCPClientAnswers, EventStreamRepliesAreReadByTheirID) {
  net::HTTPServer server([](const Context&, const net::HTTPRequest&) {
    // The first event has no id and must be skipped. The second uses CRLF and splits its JSON over
    // two data lines, which join with a line break after the comma and so still parse. Its id 1
    // matches the client's first request.
    return net::HTTPResponse{.status = 200,
                             .contentType = "text/event-stream",
                             .body = "event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\n\n"
                                     "event: message\r\ndata: {\"jsonrpc\":\"2.0\",\"id\":1,\r\ndata: \"result\":{\"content\":"
                                     "[{\"type\":\"text\",\"text\":\"streamed\"}]}}\r\n\r\n"};
  });
  // Port 0 lets the system choose; the port has to be read before the listener is moved into the
  // serving thread.
  auto listener = net::TCPListener::Open("127.0.0.1", 0).value();
  MCPClient mcp({.url = fmt::format("http://127.0.0.1:{}/", listener.Port()), .headers = {}});
  std::jthread serving([&server, l = std::move(listener)]() mutable { (void)server.Serve(std::move(l)); });
  auto deadline = withTimeout(Context::Background(), 30s);
  auto result = mcp.CallTool(deadline.ctx, json::object{{"name", "t"}});
  ASSERT_TRUE(result) << result.error().Message();
  ASSERT_EQ(result->content.size(), 1u);
  EXPECT_EQ(result->content[0].text, "streamed");
  EXPECT_TRUE(server.Shutdown(deadline.ctx));
}

}  // namespace
}  // namespace ovrin::mcp_protocol
