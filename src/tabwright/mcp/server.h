#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "mcp_protocol/http_server.h"
#include "mcp_protocol/server.h"
#include "tabwright/browser/browser.h"
#include "tabwright/config/config_store.h"
#include "tabwright/logger/logger.h"
#include "tabwright/mcp/request.h"

namespace ovrin::mcp {

inline constexpr std::string_view kServerName = "Ovrin Browser";
inline constexpr std::string_view kServerVersion = "0.5.0";
inline constexpr auto kCallDeadline = std::chrono::seconds(300);

// What an authorizer is asked about: one verb of a call.
struct Action {
  std::string Name;
};

// Refuses an action with an error whose message is the reply; none allows it.
using Authorizer = std::function<Status(const Context& ctx, const Action& action)>;

class Server;
using ServerOption = std::function<void(Server&)>;

ServerOption WithLogger(std::shared_ptr<logger::Logger> logger);
ServerOption WithAuth(Authorizer authorize);

// The tool server: the one MCP tool over streamable HTTP on a listener, each
// request checked for the bearer token first.
class Server {
 public:
  Server(std::shared_ptr<browser::Browser> browser, std::shared_ptr<const config::ConfigStore> settings);

  // The token every request must present; set before serving.
  std::string AuthToken;

  // Serves on an open listener until Shutdown; no error after a Shutdown.
  Status ListenAndServe(mcp_protocol::TcpListener listener);
  // Opens a listener on host:port, then serves.
  Status ListenAndServeHTTP(std::string_view address);
  // Stops serving gracefully within ctx, then closes the logger.
  Status Shutdown(const Context& ctx);

  // The tool's handler: always a result, never a protocol error.
  mcp_protocol::ToolResult handleToolCall(const Context& ctx, const boost::json::value& arguments);

  // The bearer and origin checks in front of the MCP transport.
  mcp_protocol::HttpHandler authMiddleware(mcp_protocol::HttpHandler next) const;

 private:
  friend ServerOption WithLogger(std::shared_ptr<logger::Logger>);
  friend ServerOption WithAuth(Authorizer);

  Status authorizeCall(const Context& ctx, const call& bound) const;
  Status authorizeAction(const Context& ctx, const std::string& verb) const;
  std::int64_t maxOutput() const;

  std::shared_ptr<browser::Browser> browser_;
  std::shared_ptr<const config::ConfigStore> settings_;
  std::shared_ptr<logger::Logger> logger_;
  Authorizer authorize_;

  std::mutex mu_;
  std::shared_ptr<mcp_protocol::HttpServer> httpSrv_;
  bool shutDown_ = false;  // a Shutdown that came before serving began keeps it from beginning
};

std::shared_ptr<Server> NewServer(std::shared_ptr<browser::Browser> browser,
                                  std::shared_ptr<const config::ConfigStore> settings,
                                  std::vector<ServerOption> options = {});

}  // namespace ovrin::mcp
