#pragma once

#include <memory>

#include "mcp_protocol/server.h"
#include "net/http_server.h"

namespace ovrin::mcp_protocol {

// The MCP streamable-HTTP transport, stateless: every POST carries one
// message and stands alone; a request is answered with one JSON response, a
// notification or response with 202 and no body; no session ids are issued
// or required; the server-to-client event stream (GET) is refused with 405.
// Every path is served.
net::HTTPHandler streamableHTTPHandler(std::shared_ptr<const MCPServer> server);

}  // namespace ovrin::mcp_protocol
