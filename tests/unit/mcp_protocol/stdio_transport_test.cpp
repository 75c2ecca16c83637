/*
 * Runs the stdio transport over a pair of pipes and checks the lines it writes back. The helper
 * supplies the whole input, lets the transport run to the end of it, then parses each output line
 * as one JSON message. The tests rely on that framing: a reply spread over several lines would
 * fail to parse.
 */
#include "mcp_protocol/stdio_transport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include <boost/json/parse.hpp>

namespace ovrin::mcp_protocol {
namespace {

namespace json = boost::json;

// Feeds input to the transport through a pipe and collects what it writes
// until the input ends.
std::vector<json::value> serveAll(const MCPServer& server, std::string input, StdioOptions options = {}) {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  // Nothing reads yet, so the input must fit in the pipe's buffer or this write would block
  // forever.
  EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(in[1]);
  // The input's write end is already closed, so the transport meets the end of input and returns.
  // Its replies wait in the other pipe until then and must fit there too.
  EXPECT_TRUE(serveStdio(Context::Background(), server, in[0], out[1], options));
  ::close(in[0]);
  ::close(out[1]);
  std::string written;
  char buffer[4096];
  // read returns 0 only because the write end was closed first; otherwise this loop would wait
  // forever.
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(got));
  ::close(out[0]);
  std::vector<json::value> lines;
  for (std::size_t start = 0, end; (end = written.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(json::parse(written.substr(start, end - start)));
  }
  return lines;
}

TEST(StdioTransport, OneReplyLinePerRequestEvenForAMultiLineSchema) {
  MCPServer server("s", "1");
  server.AddTool({"t", "d", "{\n  \"type\": \"object\"\n}\n"}, [](const Context&, const ToolCall&) { return ToolResult{}; });
  // The notification, which ends in CRLF, and the blank line after it get no reply, so two are
  // expected.
  auto replies = serveAll(server,
                          R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                          "\n"
                          R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                          "\r\n\n"
                          R"({"jsonrpc":"2.0","id":2,"method":"ping"})");  // the last line ends with the input
  ASSERT_EQ(replies.size(), 2u);
  // Handled in parallel: the order of the replies is not fixed.
  std::set<std::int64_t> ids;
  for (const auto& reply : replies) ids.insert(reply.at("id").as_int64());
  EXPECT_EQ(ids, (std::set<std::int64_t>{1, 2}));
  for (const auto& reply : replies) {
    if (reply.at("id") == 1) EXPECT_EQ(reply.at("result").at("tools").at(0).at("inputSchema").at("type"), "object");
  }
}

TEST(StdioTransport, ALinePastTheLimitIsDroppedAndTheRestIsServed) {
  MCPServer server("s", "1");
  // The 100 byte line exceeds maxLine and gets no reply at all, while the 40 byte ping and the
  // short broken line are answered. A single worker keeps the replies in input order, so they can
  // be checked by index.
  auto replies = serveAll(server,
                          std::string(100, 'x') + "\n" + R"({"jsonrpc":"2.0","id":3,"method":"ping"})" + "\n" + "not json\n",
                          {.workers = 1, .queue = 1, .maxLine = 64});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].at("id"), 3);
  EXPECT_EQ(replies[1].at("error").at("code"), ParseError);
}

}  // namespace
}  // namespace ovrin::mcp_protocol
