/*
 * Hands message text straight to McpServer::handle, with no transport between, and checks the
 * reply text or its absence. Requests get one reply carrying their id, notifications and stray
 * responses get none, broken messages get the matching JSON-RPC error, and tool calls go to the
 * handler registered under their name.
 */
#include "mcp_protocol/server.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

namespace ovrin::mcp_protocol {
namespace {

namespace json = boost::json;

TEST(McpServer, EchoesIdsExactlyAndClassifiesMessages) {
  McpServer server("s", "1");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold: an id passed through one would come
  // back ending in 992. The empty string is a valid id too.
  for (std::string id : {"1", "\"a\"", "\"\"", "9007199254740993", "-4"}) {
    auto reply = server.handle(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})", Context::background());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})");
  }
  EXPECT_FALSE(server.handle(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", Context::background()));
  // A response to a request is not itself a request, so it is not answered even though it has an
  // id.
  EXPECT_FALSE(server.handle(R"({"jsonrpc":"2.0","id":3,"result":{}})", Context::background()));
}

TEST(McpServer, MalformedMessagesGetTheirJsonRpcErrors) {
  McpServer server("s", "1");
  struct Case {
    const char* body;
    int code;
  };
  // Text that does not parse is separated from JSON that is not a valid request. An explicit null
  // id is an invalid request and not a notification, and tools/call without a known tool name is a
  // parameter error, not an unknown method.
  for (const auto& c : std::initializer_list<Case>{
           {"", kParseError},
           {"{", kParseError},
           {"[]", kInvalidRequest},
           {R"({"id":1,"method":"ping"})", kInvalidRequest},
           {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", kInvalidRequest},
           {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", kInvalidRequest},
           {R"({"jsonrpc":"2.0","id":1,"method":7})", kInvalidRequest},
           {R"({"jsonrpc":"2.0","id":1,"method":"nope"})", kMethodNotFound},
           {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"other"}})", kInvalidParams},
           {R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})", kInvalidParams},
       }) {
    SCOPED_TRACE(c.body);
    auto reply = server.handle(c.body, Context::background());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(json::parse(*reply).at("error").at("code"), c.code);
  }
  // Hostile nesting is refused, not recursed into.
  auto deep = server.handle(std::string(100000, '['), Context::background());
  EXPECT_EQ(json::parse(*deep).at("error").at("code"), kParseError);
}

TEST(McpServer, ToolCallsReachTheirHandlerWithNullForAbsentArguments) {
  McpServer server("s", "1");
  // Starts out null as well, so it is the "hi" in the reply below that proves the handler ran.
  json::value seen;
  server.add_tool({"t", "d", R"({"type":"object"})"}, [&](const Context&, const ToolCall& call) {
    seen = call.arguments;
    return ToolResult{{ToolContent::text_item("hi"), ToolContent::image_item("AAAA", "image/jpeg")}, false};
  });
  auto reply = server.handle(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t"}})", Context::background());
  EXPECT_TRUE(seen.is_null());
  // Compared as text, so the order of the members is part of what is checked.
  EXPECT_EQ(*reply,
            R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"hi"},{"type":"image","data":"AAAA","mimeType":"image/jpeg"}],"isError":false}})");
}

}  // namespace
}  // namespace ovrin::mcp_protocol
