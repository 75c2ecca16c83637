#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "mcp_protocol/streamable_http.h"
#include "net/http_server.h"

namespace ovrin::test {

// An MCP server on 127.0.0.1 behind a bearer check ("Bearer right"), whose
// one tool, "echo", answers with the call's whole params as text, an image,
// and isError. Stops and starts again on the same port.
class EchoMcpServer {
 public:
  EchoMcpServer() { start(0); }
  ~EchoMcpServer() { stop(); }

  std::string url() const { return fmt::format("http://127.0.0.1:{}/mcp", port_); }
  void stop() {
    if (!server_) return;
    (void)server_->shutdown(Context::background());
    serving_ = {};
    server_.reset();
  }
  void restart() { start(port_); }

 private:
  void start(int port) {
    auto mcp = std::make_shared<mcp_protocol::McpServer>("echo", "1");
    mcp->add_tool({"echo", "d", R"({"type":"object"})"}, [](const Context&, const mcp_protocol::ToolCall& call) {
      return mcp_protocol::ToolResult{{mcp_protocol::ToolContent::text_item(boost::json::serialize(call.params)),
                                       mcp_protocol::ToolContent::image_item("AAAA", "image/jpeg")},
                                      true};
    });
    auto handler = mcp_protocol::streamable_http_handler(mcp);
    server_.emplace([handler](const Context& ctx, const net::HttpRequest& request) {
      if (request.header("Authorization") != "Bearer right") return net::HttpResponse::text(401, "Unauthorized");
      return handler(ctx, request);
    });
    auto listener = net::TcpListener::open("127.0.0.1", static_cast<std::uint16_t>(port)).value();
    port_ = listener.port();
    serving_ = std::jthread([this, l = std::move(listener)]() mutable { (void)server_->serve(std::move(l)); });
  }

  std::optional<net::HttpServer> server_;
  std::jthread serving_;
  int port_ = 0;
};

}  // namespace ovrin::test
