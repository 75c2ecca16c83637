/*
 * Runs the account service as a child process whose output goes into a named pipe, and turns what
 * it prints into a port and sign-in codes that a test can wait for. A launch opens the pipe,
 * starts the process, starts a reader thread and blocks until that thread has seen the listening
 * line. The reader and the callers share the output text, the codes and the run's state under one
 * mutex, and one condition variable announces each change. Signing in combines both sides: HTTP
 * requests go to the port, and the code comes back through the pipe. A stop ends the process first
 * and the reader after it, so a restart begins with no thread left over.
 */
#include "support/account_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "support/http_client.h"

namespace ovrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kStartLimit = 30s;
constexpr auto kStopLimit = 10s;
// The longest the reader sleeps before it looks at its stop request again.
constexpr auto kReadPoll = 100ms;
constexpr std::string_view kListening = "listening on http://";
constexpr std::string_view kCodeLine = "sign-in code for ";

std::string errnoText() { return std::generic_category().message(errno); }

// The service writes into a named pipe in place of a log file, so its lines
// arrive here as they are written. Opened before the service so neither
// side waits for the other.
Result<platform::UniqueFD> openOutputPipe(const fs::path& fifo) {
  // On a restart the pipe is still there from the run before and is used again.
  if (!fs::exists(fifo) && ::mkfifo(fifo.c_str(), 0600) != 0) {
    return fail(fmt::format("mkfifo {}: {}", fifo.string(), errnoText()));
  }
  platform::UniqueFD fd(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fail(fmt::format("open {}: {}", fifo.string(), errnoText()));
  return fd;
}

std::optional<std::uint16_t> listeningPort(std::string_view line) {
  if (!line.starts_with(kListening)) return std::nullopt;
  const auto colon = line.rfind(':');
  const auto slash = line.find('/', colon);
  if (colon == std::string_view::npos || slash == std::string_view::npos) return std::nullopt;
  return static_cast<std::uint16_t>(std::stoi(std::string(line.substr(colon + 1, slash - colon - 1))));
}

Result<HTTPReply> post(std::uint16_t port, std::string_view path, std::string body) {
  return httpCall(port, {.method = "POST",
                          .target = fmt::format("/api/v1{}", path),
                          .headers = {{"Content-Type", "application/json"}},
                          .body = std::move(body)});
}

}  // namespace

Result<std::unique_ptr<AccountService>> AccountService::Start(const fs::path& executable,
                                                              std::vector<std::string> extraArgs) {
  auto dir = TRY(TempDir::Create("ovrin-account-service-"));
  // The reader thread keeps a pointer to this object, so it lives on the heap at a fixed address.
  // If launch fails, the destructor stops whatever was already started.
  std::unique_ptr<AccountService> service(new AccountService(executable, std::move(extraArgs), std::move(dir)));
  TRY(service->launch(0));
  return service;
}

AccountService::AccountService(fs::path executable, std::vector<std::string> extraArgs, TempDir dir)
    : executable_(std::move(executable)), extraArgs_(std::move(extraArgs)), dir_(std::move(dir)) {}

AccountService::~AccountService() { Stop(); }

std::string AccountService::BaseURL() const { return fmt::format("http://127.0.0.1:{}/api/v1", port_); }

fs::path AccountService::Database() const { return dir_.Path() / "accounts.sqlite"; }

std::string AccountService::Output() const {
  std::lock_guard lock(mu_);
  return output_ + partialLine_;
}

// With port 0 the system picks a free one; port_ then keeps the number the service announced,
// which Restart passes back in.
Status AccountService::launch(std::uint16_t port) {
  auto pipe = TRY(openOutputPipe(dir_.Path() / "output"));
  {
    // After a restart these still describe the run before: an old listening_ or outputEnded_ would
    // end the wait below at once. Output and unclaimed codes are kept across runs.
    std::lock_guard lock(mu_);
    listening_.reset();
    outputEnded_ = false;
  }
  std::vector<std::string> args = {"--db", Database().string(), "--listen", fmt::format("127.0.0.1:{}", port)};
  args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
  process_ = TRY(
      platform::Process::Start({.program = executable_, .args = std::move(args), .logFile = dir_.Path() / "output"}));
  reader_ = std::jthread([this, fd = std::move(pipe)](std::stop_token stop) { readOutput(stop, fd.Get()); });

  std::unique_lock lock(mu_);
  // A service that exits early closes the pipe, which sets outputEnded_ and fails the launch
  // without sitting out the whole limit.
  changed_.wait_for(lock, kStartLimit, [&] { return listening_ || outputEnded_; });
  if (!listening_) {
    return fail(fmt::format("{} did not start listening:\n{}{}", executable_.string(), output_, partialLine_));
  }
  port_ = *listening_;
  return {};
}

void AccountService::readOutput(std::stop_token stop, int fd) {
  char buffer[4096];
  while (!stop.stop_requested()) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(kReadPoll.count())) <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // Held while the lines are taken apart, as takeLine changes listening_ and codes_. The break
    // releases it before the lock after the loop takes it again.
    std::lock_guard lock(mu_);
    if (got <= 0) break;  // the service and all it started have closed it
    partialLine_.append(buffer, static_cast<std::size_t>(got));
    // One read may hold several lines or part of one: "a\nb\nc" moves two lines to output_ and
    // leaves "c" for the next read to complete.
    for (auto end = partialLine_.find('\n'); end != std::string::npos; end = partialLine_.find('\n')) {
      takeLine(std::string_view(partialLine_).substr(0, end));
      output_.append(partialLine_, 0, end + 1);
      partialLine_.erase(0, end + 1);
    }
    changed_.notify_all();
  }
  std::lock_guard lock(mu_);
  outputEnded_ = true;
  changed_.notify_all();
}

void AccountService::takeLine(std::string_view line) {
  if (auto port = listeningPort(line)) listening_ = port;
  if (!line.starts_with(kCodeLine)) return;
  const auto separator = line.rfind(": ");
  if (separator == std::string_view::npos) return;
  auto email = std::string(line.substr(kCodeLine.size(), separator - kCodeLine.size()));
  codes_[std::move(email)].emplace_back(line.substr(separator + 2));
}

Result<std::string> AccountService::CodeFor(std::string_view email, std::chrono::milliseconds limit) {
  const auto address = asciiLower(email);
  std::unique_lock lock(mu_);
  // The reference stays valid while the wait releases the lock, since a std::map does not move its
  // entries when the reader adds others.
  auto& pending = codes_[address];
  if (!changed_.wait_for(lock, limit, [&] { return !pending.empty(); })) {
    return fail(fmt::format("no sign-in code for {} within {} ms:\n{}", address, limit.count(), output_));
  }
  // Oldest first, so two codes for one address come out in the order they were printed.
  auto code = std::move(pending.front());
  pending.pop_front();
  return code;
}

Result<std::string> AccountService::SignIn(std::string_view email) {
  auto asked = TRY(post(port_, "/device/code", fmt::format(R"({{"email":"{}"}})", email)));
  if (asked.status != 200) return fail(fmt::format("code for {}: {} {}", email, asked.status, asked.body));
  const auto code = TRY(CodeFor(email));
  auto verified = TRY(post(port_, "/device/verify", fmt::format(R"({{"email":"{}","code":"{}"}})", email, code)));
  if (verified.status != 200) return fail(fmt::format("verify {}: {} {}", email, verified.status, verified.body));
  boost::system::error_code ec;
  auto answer = boost::json::parse(verified.body, ec);
  // Null stands for a parse error, an answer that is no object and a missing key alike.
  const auto* token = ec || !answer.is_object() ? nullptr : answer.as_object().if_contains("device_token");
  if (token == nullptr || !token->is_string()) return fail(fmt::format("verify {}: {}", email, verified.body));
  return std::string(token->get_string());
}

// Does nothing on a second call, so the destructor may follow an explicit Stop.
std::optional<int> AccountService::Stop() {
  if (!process_) return std::nullopt;
  process_->Stop();
  auto status = process_->WaitExit(0ms);
  process_.reset();
  {
    // The pipe closes with the service; reading on until then keeps its last lines.
    std::unique_lock lock(mu_);
    // Bounded, because a process that inherited the pipe could hold it open; the stop request then
    // ends the reader. The lock is released before the join, as the reader needs it to finish.
    changed_.wait_for(lock, kStopLimit, [&] { return outputEnded_; });
  }
  reader_.request_stop();
  if (reader_.joinable()) reader_.join();
  return status;
}

Status AccountService::Restart() {
  Stop();
  return launch(port_);
}

}  // namespace ovrin::test
