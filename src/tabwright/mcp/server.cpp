/*
 * Serves one browser tool over HTTP and carries each call from request head to reply.
 * AuthMiddleware screens the head; HandleToolCall then binds the arguments, puts a deadline on the
 * call and passes it to authorizeAndRun, which checks permission for every action before
 * CallRunner runs any. Failures on that path become error results for the caller to read. The
 * mutex guards httpSrv_ and shutDown_, which ListenAndServe and Shutdown share; the token and the
 * options must be set before serving starts.
 */
#include "tabwright/mcp/server.h"

#include <fmt/format.h>

#include "base/digest.h"
#include "base/log.h"
#include "base/quote.h"
#include "mcp_protocol/streamable_http.h"
#include "net/loopback_host.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/mcp/bind.h"
#include "tabwright/mcp/call_runner.h"
#include "tabwright/mcp/render.h"
#include "tabwright/mcp/tool_definition.h"
#include "tabwright/policy/action_names.h"

namespace ovrin::mcp {

using mcp_protocol::ToolContent;
using mcp_protocol::ToolResult;
using net::HTTPRequest;
using net::HTTPResponse;

namespace {

// The trailing true marks the result as an error; the successful reply in authorizeAndRun passes
// false.
ToolResult errorResult(std::string text) { return ToolResult{{ToolContent::TextItem(std::move(text))}, true}; }

// http://127.0.0.1, http://localhost or http://[::1], each with an optional
// port: the origins of pages on this machine's loopback.
bool loopbackOrigin(std::string_view origin) {
  for (std::string_view host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (!origin.starts_with(host)) continue;
    auto rest = origin.substr(host.size());
    if (rest.empty()) return true;
    if (rest.front() != ':' || rest.size() == 1) return false;
    return std::all_of(rest.begin() + 1, rest.end(), [](unsigned char c) { return std::isdigit(c); });
  }
  return false;
}

// Splits at the last colon, so "[::1]:8080" gives host "::1" and port 8080. A missing, malformed
// or too large port gives 0.
std::pair<std::string, std::uint16_t> splitAddress(std::string_view address) {
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return {std::string(address), 0};
  std::string host(address.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned port = 0;
  for (char c : address.substr(colon + 1)) {
    // Testing the size before multiplying keeps the number small: port is at most 65535 here, so
    // the next value is at most 655359 and cannot overflow. "99999" leaves the loop as 99999 and
    // is turned into 0 by the return below.
    if (c < '0' || c > '9' || port > 65535) return {host, 0};
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  return {host, port > 65535 ? 0 : static_cast<std::uint16_t>(port)};
}

}  // namespace

ServerOption WithLogger(std::shared_ptr<logger::Logger> logger) {
  return [logger = std::move(logger)](Server& s) { s.logger_ = logger; };
}

ServerOption WithAuth(Authorizer authorize) {
  return [authorize = std::move(authorize)](Server& s) { s.authorize_ = authorize; };
}

ServerOption WithDataDir(std::filesystem::path dataDir) {
  return [dataDir = std::move(dataDir)](Server& s) { s.dataDir_ = dataDir; };
}

Server::Server(std::shared_ptr<browser::Browser> browser, std::shared_ptr<const config::ConfigStore> settings)
    : browser_(std::move(browser)), settings_(std::move(settings)) {}

std::shared_ptr<Server> newServer(std::shared_ptr<browser::Browser> browser,
                                  std::shared_ptr<const config::ConfigStore> settings, std::vector<ServerOption> options) {
  auto server = std::make_shared<Server>(std::move(browser), std::move(settings));
  // Options run in the order given on the finished object, so a later option of the same kind
  // replaces an earlier one.
  for (const auto& option : options) option(*server);
  return server;
}

// Read from the current configuration at each use, so a changed limit applies to the next reply
// without a restart.
std::int64_t Server::maxOutput() const { return settings_->Current()->maxOutput; }

net::HTTPHeadCheck Server::AuthMiddleware(const net::TCPListener& listener) const {
  // The expected header and the host are captured by value here. Changing authToken later has no
  // effect on a server that is already running.
  return [expected = "Bearer " + authToken, host = net::LoopbackHost(listener)](
             const HTTPRequest& head) -> std::optional<HTTPResponse> {
    // A web page in the user's browser may post to loopback too: its Host
    // (a name rebound to this machine) or its Origin gives it away.
    auto origin = head.Header("Origin");
    // A request without an Origin header passes this test, since clients other than browsers
    // usually send none. These checks come before the token, so a foreign page gets 403 whatever
    // token it sends.
    if (!host.NamedBy(head) || (origin && !loopbackOrigin(*origin))) return HTTPResponse::Text(403, "Forbidden\n");
    // Byte for byte as sent: nothing trimmed, nothing folded.
    if (!equalInConstantTime(head.ExactHeader("Authorization").value_or(""), expected)) {
      auto refused = HTTPResponse::Text(401, "Unauthorized\n");
      refused.headers.emplace_back("WWW-Authenticate", "Bearer");
      return refused;
    }
    return std::nullopt;
  };
}

Status Server::ListenAndServe(net::TCPListener listener) {
  // With an empty token the expected header would be just "Bearer ", which is no secret, so
  // serving is refused.
  if (authToken.empty()) return fail("AuthToken is required for HTTP transport");
  std::shared_ptr<net::HTTPServer> http;
  {
    // Testing shutDown_ and storing httpSrv_ under one lock leaves no gap: a concurrent Shutdown
    // either finds the server to stop or has already kept it from starting. The lock is released
    // before Serve, or Shutdown could not take it while serving.
    std::lock_guard lock(mu_);
    if (shutDown_) return {};
    auto mcp = std::make_shared<mcp_protocol::MCPServer>(std::string(kServerName), std::string(kServerVersion));
    // The handler holds a plain this pointer, so the Server must outlive the HTTP server's calls.
    mcp->AddTool(newOvrinBrowserTool(), [this](const Context& ctx, const mcp_protocol::ToolCall& call) {
      return HandleToolCall(ctx, call.arguments);
    });
    http = std::make_shared<net::HTTPServer>(mcp_protocol::streamableHTTPHandler(mcp), net::HTTPLimits{},
                                             AuthMiddleware(listener));
    httpSrv_ = http;
  }
  logLine(fmt::format("MCP server (HTTP) listening on {}", listener.Address()));
  return http->Serve(std::move(listener));
}

Status Server::ListenAndServeHTTP(std::string_view address) {
  // Checked here as well so that no port is opened when the token is missing.
  if (authToken.empty()) return fail("AuthToken is required for HTTP transport");
  auto [host, port] = splitAddress(address);
  return ListenAndServe(TRY(net::TCPListener::Open(host, port)));
}

Status Server::Shutdown(const Context& ctx) {
  std::shared_ptr<net::HTTPServer> http;
  {
    std::lock_guard lock(mu_);
    shutDown_ = true;
    // Taken out under the lock and shut down outside it, so waiting does not hold the mutex. A
    // second Shutdown finds nothing and returns success.
    http = std::move(httpSrv_);
    httpSrv_.reset();
  }
  if (!http) return {};
  // The HTTP server stops before the logger closes, so the log stays open for calls still
  // finishing; if stopping fails, the error returns here and the logger is left open.
  TRY(http->Shutdown(ctx));
  if (logger_) return logger_->Close();
  return {};
}

Status Server::authorizeAction(const Context& ctx, const std::string& verb) const {
  // The roster and closing a tab stay possible whatever the action rules say.
  if (verb != policy::kListActionName && verb != "close") {
    auto policy = browser_->Policy();
    // No policy means no restriction from this step.
    if (policy && !policy::isActionAllowed(policy.get(), verb)) {
      return fail(fmt::format("action {} is blocked by policy", quote(verb)));
    }
  }
  // The authorizer is asked about the exempt verbs too; only the policy check above skips them.
  if (authorize_) return authorize_(ctx, Action{verb});
  return {};
}

// Walks the whole call and returns the first refusal, so one blocked action keeps the entire call
// from running.
Status Server::authorizeCall(const Context& ctx, const BoundCall& bound) const {
  for (const auto& action : bound.browser) TRY(authorizeAction(ctx, action->Name()));
  for (const auto& group : bound.tabs) {
    // The open action of a new tab is held in the NewTab itself, so it needs its own check besides
    // the loop over the group's actions.
    if (const auto* fresh = std::get_if<NewTab>(&group.tab)) TRY(authorizeAction(ctx, fresh->open->Name()));
    for (const auto& action : group.actions) TRY(authorizeAction(ctx, action->Name()));
  }
  return {};
}

ToolResult Server::HandleToolCall(const Context& ctx, const boost::json::value& arguments) {
  auto bound = bindArguments(arguments);
  // Binding yields either a BoundCall or a ToolResponse describing the faults; the latter is
  // rendered like a normal answer.
  if (auto* invalid = std::get_if<ToolResponse>(&bound)) {
    return errorResult("invalid call, nothing was executed:\n" + render(*invalid, maxOutput()));
  }
  auto [call_ctx, release] = withTimeout(ctx, kCallDeadline);
  auto result = authorizeAndRun(call_ctx, std::get<BoundCall>(bound));
  release();
  return result;
}

ToolResult Server::authorizeAndRun(const Context& callCtx, const BoundCall& valid) {
  if (auto authorized = authorizeCall(callCtx, valid); !authorized) return errorResult(authorized.error().Message());
  if (!browser_->IsConnected()) return errorResult("Browser is not connected. Click connect in the Ovrin app");
  auto answer = CallRunner(*settings_, actionServices()).Run(callCtx, valid);
  if (!answer) {
    // A connection error also abandons the browser connection and tells the user how to reconnect;
    // other errors leave the connection alone.
    if (is<browser::ConnectionError>(answer.error())) {
      (void)browser_->Abandon();
      return errorResult(answer.error().Message() + ". Open the Ovrin app and click Connect");
    }
    return errorResult(answer.error().Message());
  }
  // The rendered text is the first content item, and the images follow in group order, then slot
  // order.
  ToolResult result{{ToolContent::TextItem(render(*answer, maxOutput()))}, false};
  for (const auto& group : answer->tabs) {
    for (const auto& slot : group.results) {
      if (!slot.image.empty()) result.content.push_back(ToolContent::ImageItem(slot.image, "image/jpeg"));
    }
  }
  return result;
}

}  // namespace ovrin::mcp
