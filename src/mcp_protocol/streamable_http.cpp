/*
 * Adapts an McpServer to an HTTP handler: the method and the version header are checked before the
 * body is parsed, then the server's reply is mapped to a status. The handler shares ownership of
 * the server and keeps nothing between calls.
 */
#include "mcp_protocol/streamable_http.h"

#include <algorithm>

#include <fmt/format.h>

namespace ovrin::mcp_protocol {

using net::HttpRequest;
using net::HttpResponse;

namespace {

HttpResponse method_not_allowed() {
  auto response = HttpResponse::text(405, "Method Not Allowed\n");
  response.headers.emplace_back("Allow", "POST");
  return response;
}

bool supported_version(std::string_view version) {
  return std::find(std::begin(kProtocolVersions), std::end(kProtocolVersions), version) != std::end(kProtocolVersions);
}

}  // namespace

net::HttpHandler streamable_http_handler(std::shared_ptr<const McpServer> server) {
  return [server = std::move(server)](const Context& ctx, const HttpRequest& request) {
    if (request.method != "POST") return method_not_allowed();
    // A missing header is accepted; only an unknown version is refused.
    if (auto version = request.header("MCP-Protocol-Version"); version && !supported_version(*version)) {
      return HttpResponse::json(
          400, error_reply(nullptr, kInvalidRequest, fmt::format("Bad Request: unsupported protocol version {}", *version)));
    }
    // Parsing here lets a malformed message get 400, whereas an error reply from the server, such
    // as for an unknown method, goes out with 200.
    auto message = parse_message(request.body);
    if (!message) {
      const auto* rpc = as<RpcError>(message.error());
      return HttpResponse::json(400, error_reply(nullptr, rpc ? rpc->code : kInvalidRequest, message.error().message()));
    }
    auto reply = server->handle(*message, ctx);
    if (!reply) return HttpResponse{202, {}, {}, {}};
    return HttpResponse::json(200, std::move(*reply));
  };
}

}  // namespace ovrin::mcp_protocol
