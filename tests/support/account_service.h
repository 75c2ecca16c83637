#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "support/temp_dir.h"

namespace ovrin::test {

// The real ovrin-account-service on 127.0.0.1 with its database in a
// temporary folder of its own. A thread of this object reads what the
// service writes as it comes: the address it listens on and the sign-in
// codes of its mail drop. The service ends with the thread that started it
// (see platform::Process): start and restart it from one that outlives it.
class AccountService {
 public:
  // Starts executable with --db, --listen 127.0.0.1:0 and extraArgs, and
  // waits (bounded) until it listens.
  static Result<std::unique_ptr<AccountService>> Start(const std::filesystem::path& executable,
                                                       std::vector<std::string> extraArgs = {});
  ~AccountService();
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string BaseURL() const;  // "http://127.0.0.1:PORT/api/v1"
  std::filesystem::path Database() const;
  // Everything it wrote so far, standard output and log lines, for messages.
  std::string Output() const;

  // The next code issued for email that was not asked for yet, waiting at most limit.
  Result<std::string> CodeFor(std::string_view email, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Asks for a code and verifies it over HTTP: the device token.
  Result<std::string> SignIn(std::string_view email);

  // SIGTERM, then (bounded) its end: the exit status; none if it was not running.
  std::optional<int> Stop();
  // Starts it again on the same database and port, and waits until it listens.
  Status Restart();

 private:
  AccountService(std::filesystem::path executable, std::vector<std::string> extraArgs, TempDir dir);
  Status launch(std::uint16_t port);
  void readOutput(std::stop_token stop, int fd);
  void takeLine(std::string_view line);

  const std::filesystem::path executable_;
  const std::vector<std::string> extraArgs_;
  const TempDir dir_;
  std::uint16_t port_ = 0;

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::string output_;                                    // whole lines
  std::string partialLine_;                              // the unfinished last one
  std::optional<std::uint16_t> listening_;                // this run's port, once it said so
  bool outputEnded_ = false;                             // this run closed its output
  std::map<std::string, std::deque<std::string>> codes_;  // not yet asked for, by address

  std::optional<platform::Process> process_;
  std::jthread reader_;  // after what it touches; joined before the next run starts
};

}  // namespace ovrin::test
