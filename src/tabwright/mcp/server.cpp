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
using net::HttpRequest;
using net::HttpResponse;

namespace {

ToolResult error_result(std::string text) { return ToolResult{{ToolContent::text_item(std::move(text))}, true}; }

// http://127.0.0.1, http://localhost or http://[::1], each with an optional
// port: the origins of pages on this machine's loopback.
bool loopback_origin(std::string_view origin) {
  for (std::string_view host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (!origin.starts_with(host)) continue;
    auto rest = origin.substr(host.size());
    if (rest.empty()) return true;
    if (rest.front() != ':' || rest.size() == 1) return false;
    return std::all_of(rest.begin() + 1, rest.end(), [](unsigned char c) { return std::isdigit(c); });
  }
  return false;
}

std::pair<std::string, std::uint16_t> split_address(std::string_view address) {
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return {std::string(address), 0};
  std::string host(address.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned port = 0;
  for (char c : address.substr(colon + 1)) {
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

ServerOption WithDataDir(std::filesystem::path data_dir) {
  return [data_dir = std::move(data_dir)](Server& s) { s.dataDir_ = data_dir; };
}

Server::Server(std::shared_ptr<browser::Browser> browser, std::shared_ptr<const config::ConfigStore> settings)
    : browser_(std::move(browser)), settings_(std::move(settings)) {}

std::shared_ptr<Server> NewServer(std::shared_ptr<browser::Browser> browser,
                                  std::shared_ptr<const config::ConfigStore> settings, std::vector<ServerOption> options) {
  auto server = std::make_shared<Server>(std::move(browser), std::move(settings));
  for (const auto& option : options) option(*server);
  return server;
}

std::int64_t Server::maxOutput() const { return settings_->current()->MaxOutput; }

net::HttpHeadCheck Server::authMiddleware(const net::TcpListener& listener) const {
  return [expected = "Bearer " + AuthToken, host = net::LoopbackHost(listener)](
             const HttpRequest& head) -> std::optional<HttpResponse> {
    // A web page in the user's browser may post to loopback too: its Host
    // (a name rebound to this machine) or its Origin gives it away.
    auto origin = head.header("Origin");
    if (!host.named_by(head) || (origin && !loopback_origin(*origin))) return HttpResponse::text(403, "Forbidden\n");
    // Byte for byte as sent: nothing trimmed, nothing folded.
    if (!equal_in_constant_time(head.exact_header("Authorization").value_or(""), expected)) {
      auto refused = HttpResponse::text(401, "Unauthorized\n");
      refused.headers.emplace_back("WWW-Authenticate", "Bearer");
      return refused;
    }
    return std::nullopt;
  };
}

Status Server::ListenAndServe(net::TcpListener listener) {
  if (AuthToken.empty()) return fail("AuthToken is required for HTTP transport");
  std::shared_ptr<net::HttpServer> http;
  {
    std::lock_guard lock(mu_);
    if (shutDown_) return {};
    auto mcp = std::make_shared<mcp_protocol::McpServer>(std::string(kServerName), std::string(kServerVersion));
    mcp->add_tool(newOvrinBrowserTool(), [this](const Context& ctx, const mcp_protocol::ToolCall& call) {
      return handleToolCall(ctx, call.arguments);
    });
    http = std::make_shared<net::HttpServer>(mcp_protocol::streamable_http_handler(mcp), net::HttpLimits{},
                                             authMiddleware(listener));
    httpSrv_ = http;
  }
  log_line(fmt::format("MCP server (HTTP) listening on {}", listener.address()));
  return http->serve(std::move(listener));
}

Status Server::ListenAndServeHTTP(std::string_view address) {
  if (AuthToken.empty()) return fail("AuthToken is required for HTTP transport");
  auto [host, port] = split_address(address);
  return ListenAndServe(TRY(net::TcpListener::open(host, port)));
}

Status Server::Shutdown(const Context& ctx) {
  std::shared_ptr<net::HttpServer> http;
  {
    std::lock_guard lock(mu_);
    shutDown_ = true;
    http = std::move(httpSrv_);
    httpSrv_.reset();
  }
  if (!http) return {};
  TRY(http->shutdown(ctx));
  if (logger_) return logger_->Close();
  return {};
}

Status Server::authorizeAction(const Context& ctx, const std::string& verb) const {
  // The roster and closing a tab stay possible whatever the action rules say.
  if (verb != policy::kListActionName && verb != "close") {
    auto policy = browser_->Policy();
    if (policy && !policy::IsActionAllowed(policy.get(), verb)) {
      return fail(fmt::format("action {} is blocked by policy", quote(verb)));
    }
  }
  if (authorize_) return authorize_(ctx, Action{verb});
  return {};
}

Status Server::authorizeCall(const Context& ctx, const BoundCall& bound) const {
  for (const auto& action : bound.Browser) TRY(authorizeAction(ctx, action->name()));
  for (const auto& group : bound.Tabs) {
    if (const auto* fresh = std::get_if<NewTab>(&group.tab)) TRY(authorizeAction(ctx, fresh->open->name()));
    for (const auto& action : group.Actions) TRY(authorizeAction(ctx, action->name()));
  }
  return {};
}

ToolResult Server::handleToolCall(const Context& ctx, const boost::json::value& arguments) {
  auto bound = bindArguments(arguments);
  if (auto* invalid = std::get_if<ToolResponse>(&bound)) {
    return error_result("invalid call, nothing was executed:\n" + render(*invalid, maxOutput()));
  }
  auto [call_ctx, release] = with_timeout(ctx, kCallDeadline);
  auto result = authorizeAndRun(call_ctx, std::get<BoundCall>(bound));
  release();
  return result;
}

ToolResult Server::authorizeAndRun(const Context& call_ctx, const BoundCall& valid) {
  if (auto authorized = authorizeCall(call_ctx, valid); !authorized) return error_result(authorized.error().message());
  if (!browser_->IsConnected()) return error_result("Browser is not connected. Click connect in the Ovrin app");
  auto answer = CallRunner(*settings_, actionServices()).Run(call_ctx, valid);
  if (!answer) {
    if (is<browser::ConnectionError>(answer.error())) {
      (void)browser_->Abandon();
      return error_result(answer.error().message() + ". Open the Ovrin app and click Connect");
    }
    return error_result(answer.error().message());
  }
  ToolResult result{{ToolContent::text_item(render(*answer, maxOutput()))}, false};
  for (const auto& group : answer->Tabs) {
    for (const auto& slot : group.Results) {
      if (!slot.Image.empty()) result.content.push_back(ToolContent::image_item(slot.Image, "image/jpeg"));
    }
  }
  return result;
}

}  // namespace ovrin::mcp
