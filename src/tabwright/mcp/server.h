#pragma once

#include <filesystem>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "mcp_protocol/server.h"
#include "net/http_server.h"
#include "tabwright/browser/browser.h"
#include "tabwright/browser/tab/tab.h"
#include "tabwright/config/config_store.h"
#include "tabwright/logger/logger.h"
#include "tabwright/mcp/request.h"

namespace ovrin::mcp {

inline constexpr auto kCallDeadline = std::chrono::seconds(300);

// What an authorizer is asked about: one verb of a call.
struct Action {
  std::string name;
};

// Refuses an action with an error whose message is the reply; none allows it.
using Authorizer = std::function<Status(const Context& ctx, const Action& action)>;

class Server;
using ServerOption = std::function<void(Server&)>;

ServerOption WithLogger(std::shared_ptr<logger::Logger> logger);
ServerOption WithAuth(Authorizer authorize);
// The program's data directory, where no screenshot is ever written.
ServerOption WithDataDir(std::filesystem::path dataDir);

// The tool server: the one MCP tool over streamable HTTP on a listener, each
// request checked for the bearer token first.
class Server {
 public:
  Server(std::shared_ptr<browser::Browser> browser, std::shared_ptr<const config::ConfigStore> settings);

  // The token every request must present; set before serving.
  std::string authToken;

  // Serves on an open listener until Shutdown; no error after a Shutdown.
  Status ListenAndServe(net::TCPListener listener);
  // Opens a listener on host:port, then serves.
  Status ListenAndServeHTTP(std::string_view address);
  // Stops serving gracefully within ctx, then closes the logger.
  Status Shutdown(const Context& ctx);

  // The tool's handler: always a result, never a protocol error.
  mcp_protocol::ToolResult HandleToolCall(const Context& ctx, const boost::json::value& arguments);

  // The host, origin and bearer checks of every request's head, in front of
  // the MCP transport; listener is the one served.
  net::HTTPHeadCheck AuthMiddleware(const net::TCPListener& listener) const;

 private:
  friend ServerOption WithLogger(std::shared_ptr<logger::Logger>);
  friend ServerOption WithAuth(Authorizer);
  friend ServerOption WithDataDir(std::filesystem::path);

  mcp_protocol::ToolResult authorizeAndRun(const Context& callCtx, const BoundCall& valid);
  Status authorizeCall(const Context& ctx, const BoundCall& bound) const;
  Status authorizeAction(const Context& ctx, const std::string& verb) const;
  // What the actions of a call may use.
  ActionServices actionServices() const { return {*browser_, logger_.get(), dataDir_}; }
  std::int64_t maxOutput() const;

  std::shared_ptr<browser::Browser> browser_;
  std::shared_ptr<const config::ConfigStore> settings_;
  std::shared_ptr<logger::Logger> logger_;
  Authorizer authorize_;
  std::filesystem::path dataDir_;

  std::mutex mu_;
  std::shared_ptr<net::HTTPServer> httpSrv_;
  bool shutDown_ = false;  // a Shutdown that came before serving began keeps it from beginning
};

std::shared_ptr<Server> newServer(std::shared_ptr<browser::Browser> browser,
                                  std::shared_ptr<const config::ConfigStore> settings,
                                  std::vector<ServerOption> options = {});

}  // namespace ovrin::mcp
