#pragma once

#include <cstddef>

#include "base/context.h"
#include "base/error.h"
#include "mcp_protocol/server.h"

namespace ovrin::mcp_protocol {

struct StdioOptions {
  int workers = 100;          // messages handled at once
  std::size_t queue = 1000;   // messages read and waiting; reading pauses beyond
  std::size_t maxLine = std::size_t{4} << 20;
};

// The MCP stdio transport: one JSON-RPC message per line on inFD, one reply
// per line on outFD and nothing else there. Messages are handled by a pool
// of workers, so replies leave in the order they are done. A line past
// maxLine is dropped with a log line. Serves until inFD closes or ctx
// ends, then lets the messages read so far finish. A reply that cannot be
// written (outFD closed by its reader) ends serving too, and that failure
// is the result.
Status serveStdio(const Context& ctx, const MCPServer& server, int inFD, int outFD, StdioOptions options = {});

}  // namespace ovrin::mcp_protocol
