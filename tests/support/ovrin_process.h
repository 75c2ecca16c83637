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
// output in a log file beside them.
class OvrinProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;
  // env: more variables, such as the account service's address.
  static Result<OvrinProcess> start(const std::filesystem::path& executable, const std::filesystem::path& home,
                                    std::vector<std::string> args = {"-headless"}, Environment env = {});
  // The user home a program started with data directory home gets.
  static std::filesystem::path user_home(const std::filesystem::path& home);

  // Waits (bounded) until ui.json appears; false if the program ended first.
  bool ready(std::chrono::milliseconds limit);

  // What ui.json says: the shell interface's address and its secret.
  Result<boost::json::object> ui() const;
  int port() const;
  std::string secret() const;
  // A method of the shell interface, with the secret.
  Result<HttpReply> call(std::string_view method, std::string args = "[]") const;

  pid_t pid() const { return process_.pid(); }
  // SIGTERM, then the exit code.
  std::optional<int> terminate(std::chrono::milliseconds limit);
  std::optional<int> wait_exit(std::chrono::milliseconds limit) { return process_.wait_exit(limit); }
  std::string log() const;

 private:
  OvrinProcess(std::filesystem::path home, std::filesystem::path log, platform::Process process)
      : home_(std::move(home)), log_(std::move(log)), process_(std::move(process)) {}

  std::filesystem::path home_;
  std::filesystem::path log_;
  platform::Process process_;
};

}  // namespace ovrin::test
