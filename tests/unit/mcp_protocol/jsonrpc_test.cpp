/*
 * Hands message texts straight to the server's Handle, with no transport between, and checks the
 * reply text. The reply is optional: requests get one, even when it reports an error, while
 * notifications and responses get none. Tool calls go through Handle as well and reach the handler
 * registered with AddTool.
 */
#include "mcp_protocol/server.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace ovrin::mcp_protocol {
namespace {

namespace json = boost::json;

TEST(MCPServer, EchoesIDsExactlyAndClassifiesMessages) {
  MCPServer server("s", "1");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold: an id kept as one would come back
  // ending in 992. The empty string is a real id, not a missing one.
  for (std::string id : {"1", "\"a\"", "\"\"", "9007199254740993", "-4"}) {
    auto reply = server.Handle(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})", Context::Background());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})");
  }
  // No id makes a message a notification, and a result without a method makes it a response;
  // answering either would break the protocol.
  EXPECT_FALSE(server.Handle(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", Context::Background()));
  EXPECT_FALSE(server.Handle(R"({"jsonrpc":"2.0","id":3,"result":{}})", Context::Background()));
}

TEST(MCPServer, MalformedMessagesGetTheirJSONRPCErrors) {
  MCPServer server("s", "1");
  struct Case {
    const char* body;
    int code;
  };
  // Text that does not parse is told apart from JSON that is no valid request. A null id is
  // refused rather than read as a notification, and an unknown tool is InvalidParams, since the
  // method tools/call itself exists.
  for (const auto& c : std::initializer_list<Case>{
           {"", ParseError},
           {"{", ParseError},
           {"[]", InvalidRequest},
           {R"({"id":1,"method":"ping"})", InvalidRequest},
           {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", InvalidRequest},
           {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", InvalidRequest},
           {R"({"jsonrpc":"2.0","id":1,"method":7})", InvalidRequest},
           {R"({"jsonrpc":"2.0","id":1,"method":"nope"})", MethodNotFound},
           {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"other"}})", InvalidParams},
           {R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})", InvalidParams},
       }) {
    SCOPED_TRACE(c.body);
    auto reply = server.Handle(c.body, Context::Background());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(json::parse(*reply).at("error").at("code"), c.code);
  }
  // Hostile nesting is refused, not recursed into.
  auto deep = server.Handle(std::string(100000, '['), Context::Background());
  EXPECT_EQ(json::parse(*deep).at("error").at("code"), ParseError);
}

TEST(MCPServer, ToolCallsReachTheirHandlerWithNullForAbsentArguments) {
  MCPServer server("s", "1");
  json::value seen;
  server.AddTool({"t", "d", R"({"type":"object"})"}, [&](const Context&, const ToolCall& call) {
    seen = call.arguments;
    return ToolResult{{ToolContent::TextItem("hi"), ToolContent::ImageItem("AAAA", "image/jpeg")}, false};
  });
  auto reply = server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t"}})", Context::Background());
  // seen also starts out null, so it is the reply below, carrying the handler's content, that
  // shows the handler ran.
  EXPECT_TRUE(seen.is_null());
  EXPECT_EQ(*reply,
            R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"hi"},{"type":"image","data":"AAAA","mimeType":"image/jpeg"}],"isError":false}})");
}

}  // namespace
}  // namespace ovrin::mcp_protocol
