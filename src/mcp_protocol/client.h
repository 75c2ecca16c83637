#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>

#include "base/context.h"
#include "base/error.h"
#include "mcp_protocol/server.h"
#include "net/http_client.h"

namespace ovrin::mcp_protocol {

// The client side of MCP over the streamable-HTTP transport: every message
// is a POST to one endpoint with the given headers; an answer comes as JSON
// or as an event stream. Safe for calls from several threads at once.
class MCPClient {
 public:
  struct Options {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent with every request
    std::size_t maxAnswer = std::size_t{64} << 20;
  };
  explicit MCPClient(Options options) : options_(std::move(options)) {}

  // The initialize exchange, then the initialized notification. Without
  // capabilities of its own.
  Status Initialize(const Context& ctx, std::string_view protocolVersion, std::string_view name,
                    std::string_view version);
  // tools/call with params as given (name, arguments, _meta): the result.
  Result<ToolResult> CallTool(const Context& ctx, const boost::json::object& params);
  // Ends the session at the server, when it gave one.
  void Close(const Context& ctx);

 private:
  // One message; an answer whose status is not 2xx is an HTTPStatusError.
  Result<net::ClientResponse> post(const Context& ctx, std::string_view method, const boost::json::object& message);
  Result<boost::json::value> request(const Context& ctx, std::string_view method, boost::json::object params);
  Status notify(const Context& ctx, std::string_view method);
  std::vector<std::pair<std::string, std::string>> headers() const;

  const Options options_;
  std::atomic<std::int64_t> lastID_ = 0;
  mutable std::mutex mu_;  // guards the two below
  std::string sessionID_;
  std::string protocolVersion_;
};

// The tool result in a tools/call result: text and image items, isError.
Result<ToolResult> toolResultFrom(const boost::json::value& result);

}  // namespace ovrin::mcp_protocol
