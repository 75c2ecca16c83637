/*
 * Runs the account service as a child process and turns the lines it writes into state tests can
 * wait on. launch opens a named pipe, starts the process on it and hands the pipe to a reader
 * thread; that thread splits the bytes into lines, picks out the port and the sign-in codes, and
 * signals changed_. What the thread and the callers share is guarded by mu_. A run has to be
 * stopped, and its reader joined, before the next launch, which reuses the same pipe path.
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
constexpr auto kReadPoll = 100ms;
constexpr std::string_view kListening = "listening on http://";
constexpr std::string_view kCodeLine = "sign-in code for ";

std::string errno_text() { return std::generic_category().message(errno); }

// The service writes into a named pipe in place of a log file, so its lines
// arrive here as they are written. Opened before the service so neither
// side waits for the other.
Result<platform::UniqueFd> open_output_pipe(const fs::path& fifo) {
  // A restart finds the pipe of the previous run still in the folder and reuses it.
  if (!fs::exists(fifo) && ::mkfifo(fifo.c_str(), 0600) != 0) {
    return fail(fmt::format("mkfifo {}: {}", fifo.string(), errno_text()));
  }
  // Without O_NONBLOCK this open would wait for a writer, and the service that writes is started
  // only afterwards.
  platform::UniqueFd fd(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fail(fmt::format("open {}: {}", fifo.string(), errno_text()));
  return fd;
}

std::optional<std::uint16_t> listening_port(std::string_view line) {
  if (!line.starts_with(kListening)) return std::nullopt;
  const auto colon = line.rfind(':');
  const auto slash = line.find('/', colon);
  if (colon == std::string_view::npos || slash == std::string_view::npos) return std::nullopt;
  return static_cast<std::uint16_t>(std::stoi(std::string(line.substr(colon + 1, slash - colon - 1))));
}

Result<HttpReply> post(std::uint16_t port, std::string_view path, std::string body) {
  return http_call(port, {.method = "POST",
                          .target = fmt::format("/api/v1{}", path),
                          .headers = {{"Content-Type", "application/json"}},
                          .body = std::move(body)});
}

}  // namespace

Result<std::unique_ptr<AccountService>> AccountService::start(const fs::path& executable,
                                                              std::vector<std::string> extra_args) {
  auto dir = TRY(TempDir::create("ovrin-account-service-"));
  // The constructor is private, so make_unique cannot reach it. If launch fails, destroying
  // service stops whatever was started.
  std::unique_ptr<AccountService> service(new AccountService(executable, std::move(extra_args), std::move(dir)));
  TRY(service->launch(0));
  return service;
}

AccountService::AccountService(fs::path executable, std::vector<std::string> extra_args, TempDir dir)
    : executable_(std::move(executable)), extra_args_(std::move(extra_args)), dir_(std::move(dir)) {}

AccountService::~AccountService() { stop(); }

std::string AccountService::base_url() const { return fmt::format("http://127.0.0.1:{}/api/v1", port_); }

fs::path AccountService::database() const { return dir_.path() / "accounts.sqlite"; }

std::string AccountService::output() const {
  std::lock_guard lock(mu_);
  return output_ + partial_line_;
}

Status AccountService::launch(std::uint16_t port) {
  auto pipe = TRY(open_output_pipe(dir_.path() / "output"));
  {
    // Cleared before the process starts, or the wait below could be satisfied by the previous
    // run's port or end.
    std::lock_guard lock(mu_);
    listening_.reset();
    output_ended_ = false;
  }
  std::vector<std::string> args = {"--db", database().string(), "--listen", fmt::format("127.0.0.1:{}", port)};
  args.insert(args.end(), extra_args_.begin(), extra_args_.end());
  process_ = TRY(
      platform::Process::start({.program = executable_, .args = std::move(args), .log_file = dir_.path() / "output"}));
  // The thread's function owns the descriptor, so it stays open for as long as read_output uses
  // it.
  reader_ = std::jthread([this, fd = std::move(pipe)](std::stop_token stop) { read_output(stop, fd.get()); });

  std::unique_lock lock(mu_);
  // Waiting for the end of output too makes a service that exits early fail at once, not after the
  // full limit.
  changed_.wait_for(lock, kStartLimit, [&] { return listening_ || output_ended_; });
  if (!listening_) {
    return fail(fmt::format("{} did not start listening:\n{}{}", executable_.string(), output_, partial_line_));
  }
  port_ = *listening_;
  return {};
}

void AccountService::read_output(std::stop_token stop, int fd) {
  char buffer[4096];
  while (!stop.stop_requested()) {
    pollfd ready{fd, POLLIN, 0};
    // The timeout bounds how long a stop request goes unnoticed on a silent pipe.
    if (::poll(&ready, 1, static_cast<int>(kReadPoll.count())) <= 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // Scoped to one pass of the loop: the break releases it before mu_ is locked again below.
    std::lock_guard lock(mu_);
    if (got <= 0) break;  // the service and all it started have closed it
    partial_line_.append(buffer, static_cast<std::size_t>(got));
    // A read may end in mid-line: "ab\ncd" moves "ab\n" to output_ and leaves "cd" for the next
    // read to complete.
    for (auto end = partial_line_.find('\n'); end != std::string::npos; end = partial_line_.find('\n')) {
      take_line(std::string_view(partial_line_).substr(0, end));
      output_.append(partial_line_, 0, end + 1);
      partial_line_.erase(0, end + 1);
    }
    changed_.notify_all();
  }
  std::lock_guard lock(mu_);
  output_ended_ = true;
  changed_.notify_all();
}

// Called with mu_ held. The last ": " separates address from code, so "sign-in code for x@y:
// 123456" queues "123456" under "x@y".
void AccountService::take_line(std::string_view line) {
  if (auto port = listening_port(line)) listening_ = port;
  if (!line.starts_with(kCodeLine)) return;
  const auto separator = line.rfind(": ");
  if (separator == std::string_view::npos) return;
  auto email = std::string(line.substr(kCodeLine.size(), separator - kCodeLine.size()));
  codes_[std::move(email)].emplace_back(line.substr(separator + 2));
}

Result<std::string> AccountService::code_for(std::string_view email, std::chrono::milliseconds limit) {
  const auto address = ascii_lower(email);
  std::unique_lock lock(mu_);
  // The reference survives the wait, though mu_ is released meanwhile: inserting into a std::map
  // does not move its other entries.
  auto& pending = codes_[address];
  if (!changed_.wait_for(lock, limit, [&] { return !pending.empty(); })) {
    // Reads output_ directly, since output() would lock mu_ a second time.
    return fail(fmt::format("no sign-in code for {} within {} ms:\n{}", address, limit.count(), output_));
  }
  auto code = std::move(pending.front());
  pending.pop_front();
  return code;
}

Result<std::string> AccountService::sign_in(std::string_view email) {
  auto asked = TRY(post(port_, "/device/code", fmt::format(R"({{"email":"{}"}})", email)));
  if (asked.status != 200) return fail(fmt::format("code for {}: {} {}", email, asked.status, asked.body));
  const auto code = TRY(code_for(email));
  auto verified = TRY(post(port_, "/device/verify", fmt::format(R"({{"email":"{}","code":"{}"}})", email, code)));
  if (verified.status != 200) return fail(fmt::format("verify {}: {} {}", email, verified.status, verified.body));
  boost::system::error_code ec;
  auto answer = boost::json::parse(verified.body, ec);
  // Invalid JSON, an answer that is not an object and a missing field all end as a null token,
  // reported by the one check below.
  const auto* token = ec || !answer.is_object() ? nullptr : answer.as_object().if_contains("device_token");
  if (token == nullptr || !token->is_string()) return fail(fmt::format("verify {}: {}", email, verified.body));
  return std::string(token->get_string());
}

std::optional<int> AccountService::stop() {
  if (!process_) return std::nullopt;
  process_->stop();
  auto status = process_->wait_exit(0ms);
  process_.reset();
  {
    // The pipe closes with the service; reading on until then keeps its last lines.
    std::unique_lock lock(mu_);
    // Bounded, because a process the service started may still hold the pipe open. The lock must
    // be gone before the join below, as the reader needs mu_ to finish.
    changed_.wait_for(lock, kStopLimit, [&] { return output_ended_; });
  }
  reader_.request_stop();
  if (reader_.joinable()) reader_.join();
  return status;
}

Status AccountService::restart() {
  stop();
  // port_ still holds the port of the last successful launch, so base_url stays the same.
  return launch(port_);
}

}  // namespace ovrin::test
