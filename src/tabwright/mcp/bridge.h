#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "mcp_protocol/client.h"
#include "mcp_protocol/server.h"

namespace ovrin::mcp {

// For agent clients that start their MCP servers as child processes: the
// same tool on standard input and output, each call forwarded unchanged to
// the running program's endpoint with the local token, its result returned
// unchanged. Holds no browser, policy or logger.
class Bridge {
 public:
  std::string backendURL;
  std::string authToken;

  // Serves on the process's standard input and output.
  Status ListenAndServe(const Context& ctx);
  // Refuses an empty BackendURL, then an empty AuthToken, before reading.
  Status ListenAndServeOn(const Context& ctx, int inFD, int outFD);
  mcp_protocol::ToolResult HandleToolCall(const Context& ctx, const mcp_protocol::ToolCall& call);

 private:
  Result<std::shared_ptr<mcp_protocol::MCPClient>> getClient(const Context& ctx);
  Result<std::shared_ptr<mcp_protocol::MCPClient>> newClient(const Context& ctx) const;
  void resetClient();

  std::mutex mu_;  // guards client_ only; clients are made and closed outside it
  std::shared_ptr<mcp_protocol::MCPClient> client_;
};

// What the agent is told when the backend cannot be reached or used, decided
// by what failed: not running (a network failure), timed out (the call's
// deadline), token refused (HTTP 401), else "Ovrin bridge: <message>".
std::string friendlyBridgeError(const Error* err);

}  // namespace ovrin::mcp
