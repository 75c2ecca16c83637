/*
 * Wraps an MCPServer as an HTTP handler that checks the HTTP method, then the version header, then
 * the body, and answers at the first failure. The handler shares ownership of the server, so the
 * server lives as long as the handler does.
 */
#include "mcp_protocol/streamable_http.h"

#include <algorithm>

#include <fmt/format.h>

namespace ovrin::mcp_protocol {

using net::HTTPRequest;
using net::HTTPResponse;

namespace {

HTTPResponse methodNotAllowed() {
  auto response = HTTPResponse::Text(405, "Method Not Allowed\n");
  response.headers.emplace_back("Allow", "POST");
  return response;
}

bool supportedVersion(std::string_view version) {
  return std::find(std::begin(kProtocolVersions), std::end(kProtocolVersions), version) != std::end(kProtocolVersions);
}

}  // namespace

net::HTTPHandler streamableHTTPHandler(std::shared_ptr<const MCPServer> server) {
  return [server = std::move(server)](const Context& ctx, const HTTPRequest& request) {
    if (request.method != "POST") return methodNotAllowed();
    // A request without the header is accepted; only a version that is named and not in the table
    // is refused.
    if (auto version = request.Header("MCP-Protocol-Version"); version && !supportedVersion(*version)) {
      return HTTPResponse::JSON(
          400, errorReply(nullptr, InvalidRequest, fmt::format("Bad Request: unsupported protocol version {}", *version)));
    }
    // Parsed here and not by the server's text overload, whose error reply looks like any other
    // reply: a malformed body must get status 400, while an unknown method still gets 200 with an
    // error object.
    auto message = parseMessage(request.body);
    if (!message) {
      const auto* rpc = as<RPCError>(message.error());
      return HTTPResponse::JSON(400, errorReply(nullptr, rpc ? rpc->code : InvalidRequest, message.error().Message()));
    }
    auto reply = server->Handle(*message, ctx);
    if (!reply) return HTTPResponse{202, {}, {}, {}};
    return HTTPResponse::JSON(200, std::move(*reply));
  };
}

}  // namespace ovrin::mcp_protocol
