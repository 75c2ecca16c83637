/*
 * Serves one tool on a pair of file descriptors and forwards each call to an HTTP backend through
 * a client that is connected on first use and then shared. A call takes the cached client or makes
 * one, and a failed call discards it, so the next call connects afresh. Connection and call
 * failures come back as error tool results, worded by the error's type.
 */
#include "tabwright/mcp/bridge.h"

#include <unistd.h>

#include "base/log.h"
#include "mcp_protocol/stdio_transport.h"
#include "net/http_client.h"
#include "tabwright/mcp/tool_definition.h"

namespace ovrin::mcp {

namespace {

using namespace std::chrono_literals;

constexpr auto kBridgeCallDeadline = 300s;
constexpr std::string_view kBackendProtocol = "2025-11-25";
constexpr std::string_view kClientName = "ovrin-stdio-bridge";
constexpr std::string_view kClientVersion = "0.1.0";
constexpr auto kCloseLimit = 5s;

mcp_protocol::ToolResult errorResult(const Error* err) {
  return {{mcp_protocol::ToolContent::TextItem(friendlyBridgeError(err))}, true};
}

}  // namespace

std::string friendlyBridgeError(const Error* err) {
  if (err == nullptr) return "";
  if (is<NetworkError>(*err)) return "Ovrin is not running. Open Ovrin Browser, connect Chrome, and try again.";
  if (is<DeadlineExceeded>(*err)) return "Request to Ovrin timed out. Try again.";
  if (const auto* status = as<net::HTTPStatusError>(*err); status != nullptr && status->status == 401) {
    return "Ovrin rejected the auth token. Restart Ovrin and try again.";
  }
  return "Ovrin bridge: " + err->Message();
}

Status Bridge::ListenAndServe(const Context& ctx) { return ListenAndServeOn(ctx, STDIN_FILENO, STDOUT_FILENO); }

Status Bridge::ListenAndServeOn(const Context& ctx, int inFD, int outFD) {
  if (backendURL.empty()) return fail("BackendURL is required");
  if (authToken.empty()) return fail("AuthToken is required");
  mcp_protocol::MCPServer server{std::string(kServerName), std::string(kServerVersion)};
  // The handler captures this, so the bridge must outlive any call the server makes to it.
  server.AddTool(newOvrinBrowserTool(),
                  [this](const Context& callCtx, const mcp_protocol::ToolCall& call) { return HandleToolCall(callCtx, call); });
  return mcp_protocol::serveStdio(ctx, server, inFD, outFD);
}

mcp_protocol::ToolResult Bridge::HandleToolCall(const Context& ctx, const mcp_protocol::ToolCall& call) {
  // One deadline covers both connecting and calling: a handshake that takes 20 s leaves 280 s for
  // the tool.
  const auto callCtx = withTimeout(ctx, kBridgeCallDeadline);
  auto client = getClient(callCtx.ctx);
  if (!client) return errorResult(&client.error());
  auto result = (*client)->CallTool(callCtx.ctx, call.params);
  if (!result) {
    // Any failed call, a timeout included, drops the shared client. The call is not repeated here,
    // since it may already have acted on the browser.
    resetClient();
    return errorResult(&result.error());
  }
  return std::move(*result);
}

Result<std::shared_ptr<mcp_protocol::MCPClient>> Bridge::getClient(const Context& ctx) {
  {
    std::lock_guard lock(mu_);
    if (client_) return client_;
  }
  auto made = TRY(newClient(ctx));
  {
    std::lock_guard lock(mu_);
    // Two calls can both find no client and connect at once. The first to store its client wins;
    // the other returns the stored one and lets its own go.
    if (client_) return client_;  // another call connected meanwhile
    client_ = made;
  }
  // When the bridge (re)connects, for whoever reads the agent client's server log.
  logf("Ovrin MCP stdio bridge connected to {}", backendURL);
  return made;
}

Result<std::shared_ptr<mcp_protocol::MCPClient>> Bridge::newClient(const Context& ctx) const {
  auto client = std::make_shared<mcp_protocol::MCPClient>(
      mcp_protocol::MCPClient::Options{.url = backendURL, .headers = {{"Authorization", "Bearer " + authToken}}});
  TRY(client->Initialize(ctx, kBackendProtocol, kClientName, kClientVersion));
  return client;
}

void Bridge::resetClient() {
  std::shared_ptr<mcp_protocol::MCPClient> taken;
  {
    std::lock_guard lock(mu_);
    // Taking the pointer under the lock means that when several calls fail together, only one of
    // them gets this client to close.
    taken = std::exchange(client_, nullptr);
  }
  if (taken) {
    // The failed call's own context may already have expired, so closing gets a fresh one, limited
    // to 5 s.
    const auto limit = withTimeout(Context::Background(), kCloseLimit);
    taken->Close(limit.ctx);
  }
}

}  // namespace ovrin::mcp
