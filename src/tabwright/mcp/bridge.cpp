/*
 * Relays tool calls read from one pair of descriptors to a backend over HTTP. Each call borrows
 * the shared client, or connects one first, and sends the parameters on under a single deadline. A
 * failure comes back as a tool result marked as an error, so the agent reads a sentence it can act
 * on. It also drops the shared client, which makes the next call connect anew.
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

// Covers connecting and the call together, since the deadline is set before the client is fetched.
constexpr auto kBridgeCallDeadline = 300s;
constexpr std::string_view kBackendProtocol = "2025-11-25";
constexpr std::string_view kClientName = "ovrin-stdio-bridge";
constexpr std::string_view kClientVersion = "0.1.0";
constexpr auto kCloseLimit = 5s;

mcp_protocol::ToolResult errorResult(const Error* err) {
  return {{mcp_protocol::ToolContent::text_item(friendlyBridgeError(err))}, true};
}

}  // namespace

std::string friendlyBridgeError(const Error* err) {
  if (err == nullptr) return "";
  if (is<NetworkError>(*err)) return "Ovrin is not running. Open Ovrin Browser, connect Chrome, and try again.";
  if (is<DeadlineExceeded>(*err)) return "Request to Ovrin timed out. Try again.";
  // Other HTTP statuses fall through to the general message below.
  if (const auto* status = as<net::HttpStatusError>(*err); status != nullptr && status->status == 401) {
    return "Ovrin rejected the auth token. Restart Ovrin and try again.";
  }
  return "Ovrin bridge: " + err->message();
}

Status Bridge::ListenAndServe(const Context& ctx) { return listenAndServeOn(ctx, STDIN_FILENO, STDOUT_FILENO); }

Status Bridge::listenAndServeOn(const Context& ctx, int in_fd, int out_fd) {
  if (BackendURL.empty()) return fail("BackendURL is required");
  if (AuthToken.empty()) return fail("AuthToken is required");
  mcp_protocol::McpServer server{std::string(kServerName), std::string(kServerVersion)};
  server.add_tool(newOvrinBrowserTool(),
                  [this](const Context& call_ctx, const mcp_protocol::ToolCall& call) { return handleToolCall(call_ctx, call); });
  return mcp_protocol::serveStdio(ctx, server, in_fd, out_fd);
}

mcp_protocol::ToolResult Bridge::handleToolCall(const Context& ctx, const mcp_protocol::ToolCall& call) {
  const auto call_ctx = with_timeout(ctx, kBridgeCallDeadline);
  auto client = getClient(call_ctx.ctx);
  if (!client) return errorResult(&client.error());
  auto result = (*client)->CallTool(call_ctx.ctx, call.params);
  if (!result) {
    // Any failure discards the client, a timeout included. The failed call itself is not repeated
    // here, since its action may already have run.
    resetClient();
    return errorResult(&result.error());
  }
  return std::move(*result);
}

Result<std::shared_ptr<mcp_protocol::McpClient>> Bridge::getClient(const Context& ctx) {
  {
    std::lock_guard lock(mu_);
    if (client_) return client_;
  }
  auto made = TRY(newClient(ctx));
  {
    std::lock_guard lock(mu_);
    if (client_) return client_;  // another call connected meanwhile
    client_ = made;
  }
  // When the bridge (re)connects, for whoever reads the agent client's server log.
  logf("Ovrin MCP stdio bridge connected to {}", BackendURL);
  return made;
}

Result<std::shared_ptr<mcp_protocol::McpClient>> Bridge::newClient(const Context& ctx) const {
  auto client = std::make_shared<mcp_protocol::McpClient>(
      mcp_protocol::McpClient::Options{.url = BackendURL, .headers = {{"Authorization", "Bearer " + AuthToken}}});
  // A failed handshake returns here, so getClient never stores a client that was not initialized.
  TRY(client->Initialize(ctx, kBackendProtocol, kClientName, kClientVersion));
  return client;
}

void Bridge::resetClient() {
  std::shared_ptr<mcp_protocol::McpClient> taken;
  {
    std::lock_guard lock(mu_);
    // Swapping under the lock lets just one of several failing calls take the client and close it.
    taken = std::exchange(client_, nullptr);
  }
  if (taken) {
    // The failed call's own context may already have expired, so closing gets a fresh one with a
    // short limit.
    const auto limit = with_timeout(Context::background(), kCloseLimit);
    taken->Close(limit.ctx);
  }
}

}  // namespace ovrin::mcp
