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
class EchoMCPServer {
 public:
  EchoMCPServer() { start(0); }
  ~EchoMCPServer() { Stop(); }

  std::string URL() const { return fmt::format("http://127.0.0.1:{}/mcp", port_); }
  void Stop() {
    if (!server_) return;
    (void)server_->Shutdown(Context::Background());
    serving_ = {};
    server_.reset();
  }
  void Restart() { start(port_); }

 private:
  void start(int port) {
    auto mcp = std::make_shared<mcp_protocol::MCPServer>("echo", "1");
    mcp->AddTool({"echo", "d", R"({"type":"object"})"}, [](const Context&, const mcp_protocol::ToolCall& call) {
      return mcp_protocol::ToolResult{{mcp_protocol::ToolContent::TextItem(boost::json::serialize(call.params)),
                                       mcp_protocol::ToolContent::ImageItem("AAAA", "image/jpeg")},
                                      true};
    });
    auto handler = mcp_protocol::streamableHTTPHandler(mcp);
    server_.emplace([handler](const Context& ctx, const net::HTTPRequest& request) {
      if (request.Header("Authorization") != "Bearer right") return net::HTTPResponse::Text(401, "Unauthorized");
      return handler(ctx, request);
    });
    auto listener = net::TCPListener::Open("127.0.0.1", static_cast<std::uint16_t>(port)).value();
    port_ = listener.Port();
    serving_ = std::jthread([this, l = std::move(listener)]() mutable { (void)server_->Serve(std::move(l)); });
  }

  std::optional<net::HTTPServer> server_;
  std::jthread serving_;
  int port_ = 0;
};

}  // namespace ovrin::test
