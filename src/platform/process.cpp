#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace ovrin::platform {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// How long a forked child may take to reach exec, and how long a killed
// group may take to exit and disappear.
constexpr std::chrono::seconds kStartBound{10};
constexpr std::chrono::seconds kKillBound{10};

std::string errno_text(int err) { return std::generic_category().message(err); }

// The child's steps before exec, named in the error when one fails.
enum ChildStep : int { kSetGroup, kDeathSignal, kRedirect, kCloseOnExec, kExec };
constexpr std::string_view kStepNames[] = {"setpgid", "prctl", "dup2", "close_range", "execve"};

struct ChildFailure {
  ChildStep step;
  int err;
};

// Everything the child uses, made before fork: between fork and exec only
// async-signal-safe calls are allowed, so nothing may allocate there.
struct ChildSetup {
  std::string program;
  std::vector<std::string> arg_strings;
  std::vector<std::string> env_strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  UniqueFd input;   // the given one, else /dev/null: programs we start never read our stdin
  UniqueFd output;  // the given one, else none
  UniqueFd log;     // empty keeps our stdout and stderr
  pid_t parent = 0;
};

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = std::ranges::any_of(extra, [&](const auto& var) { return var.first == name; });
    if (!replaced) out.emplace_back(text);
  }
  for (const auto& [name, value] : extra) out.push_back(name + "=" + value);
  return out;
}

Result<UniqueFd> open_fd(const std::filesystem::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, 0644));
  if (!fd) return fail(fmt::format("open {}: {}", path.string(), errno_text(errno)));
  return fd;
}

// A copy of the caller's descriptor that closes on exec like ours.
Result<UniqueFd> duplicate(int fd) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return fail(fmt::format("dup {}: {}", fd, errno_text(errno)));
  return copy;
}

Result<ChildSetup> prepare(const Command& command) {
  ChildSetup setup;
  setup.program = command.program.string();
  setup.arg_strings.push_back(setup.program);
  setup.arg_strings.insert(setup.arg_strings.end(), command.args.begin(), command.args.end());
  setup.env_strings = merged_environment(command.env);
  setup.argv = pointers_to(setup.arg_strings);
  setup.envp = pointers_to(setup.env_strings);
  setup.input = command.input >= 0 ? TRY(duplicate(command.input)) : TRY(open_fd("/dev/null", O_RDONLY));
  if (command.output >= 0) setup.output = TRY(duplicate(command.output));
  if (!command.log_file.empty()) setup.log = TRY(open_fd(command.log_file, O_WRONLY | O_CREAT | O_APPEND));
  setup.parent = ::getpid();
  return setup;
}

// Makes `from` available as `to` across exec.
bool move_fd(int from, int to) {
  // dup2 onto itself would keep the close-on-exec flag.
  if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
  return ::dup2(from, to) == to;
}

bool redirect(const ChildSetup& setup) {
  if (!move_fd(setup.input.get(), STDIN_FILENO)) return false;
  if (setup.output && !move_fd(setup.output.get(), STDOUT_FILENO)) return false;
  if (!setup.log) return true;
  return (setup.output || move_fd(setup.log.get(), STDOUT_FILENO)) && move_fd(setup.log.get(), STDERR_FILENO);
}

// Signals we block or ignore would otherwise stay blocked or ignored in the program.
void reset_signals() {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &fallback, nullptr);
}

[[noreturn]] void report_and_exit(int report_fd, ChildStep step) {
  ChildFailure failure{step, errno};
  [[maybe_unused]] auto written = ::write(report_fd, &failure, sizeof failure);
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildSetup& setup, int report_fd) {
  if (::setpgid(0, 0) != 0) report_and_exit(report_fd, kSetGroup);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(report_fd, kDeathSignal);
  // The parent may have died before the death signal was armed.
  if (::getppid() != setup.parent) ::_exit(127);
  reset_signals();
  if (!redirect(setup)) report_and_exit(report_fd, kRedirect);
  // Descriptors other threads opened without O_CLOEXEC must not leak into the program.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) report_and_exit(report_fd, kCloseOnExec);
  ::execve(setup.program.c_str(), setup.argv.data(), setup.envp.data());
  report_and_exit(report_fd, kExec);
}

// Waits until fd is readable; false if the timeout passes first.
bool wait_readable(int fd, milliseconds timeout) {
  auto deadline = SteadyClock::now() + timeout;
  while (true) {
    auto left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now());
    pollfd entry{fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, INT_MAX)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// The report pipe closes without data once exec succeeded.
Status await_exec(const UniqueFd& report, const std::string& program) {
  if (!wait_readable(report.get(), kStartBound)) {
    return fail(fmt::format("{} did not start within {} s", program, kStartBound.count()));
  }
  ChildFailure failure{};
  ssize_t got = 0;
  do {
    got = ::read(report.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return {};
  if (got != sizeof failure) return fail(fmt::format("cannot start {}: lost the child's report", program));
  return fail(fmt::format("cannot start {}: {}: {}", program, kStepNames[failure.step], errno_text(failure.err)));
}

int decode_status(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

Result<Process> Process::start(const Command& command) {
  ChildSetup setup = TRY(prepare(command));
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(fmt::format("pipe: {}", errno_text(errno)));
  UniqueFd report_read(pipe_fds[0]);
  UniqueFd report_write(pipe_fds[1]);

  pid_t pid = ::fork();
  if (pid < 0) return fail(fmt::format("fork: {}", errno_text(errno)));
  if (pid == 0) run_child(setup, report_write.get());
  report_write.reset();
  // The child does this too; doing it here as well means a stop() right
  // after start already reaches the group.
  ::setpgid(pid, pid);

  // Through syscall: glibc 2.36's <sys/pidfd.h> lacks extern "C" and does not link from C++.
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) {
    int err = errno;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return fail(fmt::format("pidfd_open: {}", errno_text(err)));
  }
  Process process(pid, std::move(pidfd));
  TRY(await_exec(report_read, setup.program));
  return process;
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      exit_status_(other.exit_status_),
      stopped_(other.stopped_) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    exit_status_ = other.exit_status_;
    stopped_ = other.stopped_;
  }
  return *this;
}

Process::~Process() { stop(); }

bool Process::running() { return pid_ >= 0 && !wait_exit(milliseconds(0)).has_value(); }

std::optional<int> Process::wait_exit(milliseconds timeout) {
  if (exit_status_ || pid_ < 0) return exit_status_;
  if (!wait_readable(pidfd_.get(), timeout)) return std::nullopt;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) exit_status_ = decode_status(status);
  return exit_status_;
}

void Process::stop(milliseconds grace) {
  if (pid_ < 0 || stopped_) return;
  stopped_ = true;
  ::kill(-pid_, SIGTERM);
  wait_exit(grace);
  // Also reaches whatever the program started, even if it has exited itself.
  ::kill(-pid_, SIGKILL);
  wait_exit(kKillBound);
  // Orphaned members are reaped by init; wait until they are gone.
  auto deadline = SteadyClock::now() + kKillBound;
  while (::kill(-pid_, 0) == 0 && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
  }
}

}  // namespace ovrin::platform
