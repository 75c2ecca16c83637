#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>

#include "base/error.h"
#include "platform/process.h"
#include "support/http_client.h"

namespace ovrin::test {

// The real ovrin executable, started with a data directory of its own
// (OVRIN_HOME) and a user home of its own beside it (HOME, with its
// XDG_CONFIG_HOME), so nothing of the machine's user is read or written; its
// output in a log file beside them. Its tool server listens on a free port
// (OVRIN_TOOL_PORT), so a running Ovrin or another test's is no obstacle.
class OvrinProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  // env: more variables, such as the account service's address; an
  // OVRIN_TOOL_PORT there is kept.
  static Result<OvrinProcess> Start(const std::filesystem::path& executable, const std::filesystem::path& home,
                                    std::vector<std::string> args = {"-headless"}, Environment env = {});
  // The user home a program started with data directory home gets.
  static std::filesystem::path UserHome(const std::filesystem::path& home);

  // Waits (bounded) until ui.json appears; false if the program ended first.
  bool Ready(std::chrono::milliseconds limit);

  // What ui.json says: the shell interface's address and its secret.
  Result<boost::json::object> UI() const;
  int Port() const;
  std::string Secret() const;
  // A method of the shell interface, with the secret.
  Result<HTTPReply> Call(std::string_view method, std::string args = "[]") const;

  // The tool server's port, and its URL as agents are given it.
  int ToolPort() const { return toolPort_; }
  std::string ToolURL() const;
  // The tool server's answer to one MCP message, with the bearer token the
  // program wrote to auth.json.
  Result<HTTPReply> PostMCP(std::string message, std::chrono::seconds limit = std::chrono::seconds(300)) const;

  pid_t PID() const { return process_.PID(); }
  // SIGTERM, then the exit code.
  std::optional<int> Terminate(std::chrono::milliseconds limit);
  std::optional<int> WaitExit(std::chrono::milliseconds limit) { return process_.WaitExit(limit); }
  std::string Log() const;

 private:
  OvrinProcess(std::filesystem::path home, std::filesystem::path log, int toolPort, platform::Process process)
      : home_(std::move(home)), log_(std::move(log)), toolPort_(toolPort), process_(std::move(process)) {}

  std::filesystem::path home_;
  std::filesystem::path log_;
  int toolPort_ = 0;
  platform::Process process_;
};

}  // namespace ovrin::test
