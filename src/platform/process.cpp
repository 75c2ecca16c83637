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

std::string errnoText(int err) { return std::generic_category().message(err); }

// The child's steps before exec, named in the error when one fails.
enum ChildStep : int { SetGroup, DeathSignal, Redirect, CloseOnExec, Exec };
constexpr std::string_view kStepNames[] = {"setpgid", "prctl", "dup2", "close_range", "execve"};

struct ChildFailure {
  ChildStep step;
  int err;
};

// Everything the child uses, made before fork: between fork and exec only
// async-signal-safe calls are allowed, so nothing may allocate there.
struct ChildSetup {
  std::string program;
  std::vector<std::string> argStrings;
  std::vector<std::string> envStrings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  UniqueFD input;   // the given one, else /dev/null: programs we start never read our stdin
  UniqueFD output;  // the given one, else none
  UniqueFD log;     // empty keeps our stdout and stderr
  pid_t parent = 0;
};

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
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

Result<UniqueFD> openFD(const std::filesystem::path& path, int flags) {
  UniqueFD fd(::open(path.c_str(), flags | O_CLOEXEC, 0644));
  if (!fd) return fail(fmt::format("open {}: {}", path.string(), errnoText(errno)));
  return fd;
}

// A copy of the caller's descriptor that closes on exec like ours.
Result<UniqueFD> duplicate(int fd) {
  UniqueFD copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return fail(fmt::format("dup {}: {}", fd, errnoText(errno)));
  return copy;
}

Result<ChildSetup> prepare(const Command& command) {
  ChildSetup setup;
  setup.program = command.program.string();
  setup.argStrings.push_back(setup.program);
  setup.argStrings.insert(setup.argStrings.end(), command.args.begin(), command.args.end());
  setup.envStrings = mergedEnvironment(command.env);
  setup.argv = pointersTo(setup.argStrings);
  setup.envp = pointersTo(setup.envStrings);
  setup.input = command.input >= 0 ? TRY(duplicate(command.input)) : TRY(openFD("/dev/null", O_RDONLY));
  if (command.output >= 0) setup.output = TRY(duplicate(command.output));
  if (!command.logFile.empty()) setup.log = TRY(openFD(command.logFile, O_WRONLY | O_CREAT | O_APPEND));
  setup.parent = ::getpid();
  return setup;
}

// Makes `from` available as `to` across exec.
bool moveFD(int from, int to) {
  // dup2 onto itself would keep the close-on-exec flag.
  if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
  return ::dup2(from, to) == to;
}

bool redirect(const ChildSetup& setup) {
  if (!moveFD(setup.input.Get(), STDIN_FILENO)) return false;
  if (setup.output && !moveFD(setup.output.Get(), STDOUT_FILENO)) return false;
  if (!setup.log) return true;
  return (setup.output || moveFD(setup.log.Get(), STDOUT_FILENO)) && moveFD(setup.log.Get(), STDERR_FILENO);
}

// Signals we block or ignore would otherwise stay blocked or ignored in the program.
void resetSignals() {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &fallback, nullptr);
}

[[noreturn]] void reportAndExit(int reportFD, ChildStep step) {
  ChildFailure failure{step, errno};
  [[maybe_unused]] auto written = ::write(reportFD, &failure, sizeof failure);
  ::_exit(127);
}

[[noreturn]] void runChild(const ChildSetup& setup, int reportFD) {
  if (::setpgid(0, 0) != 0) reportAndExit(reportFD, SetGroup);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) reportAndExit(reportFD, DeathSignal);
  // The parent may have died before the death signal was armed.
  if (::getppid() != setup.parent) ::_exit(127);
  resetSignals();
  if (!redirect(setup)) reportAndExit(reportFD, Redirect);
  // Descriptors other threads opened without O_CLOEXEC must not leak into the program.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) reportAndExit(reportFD, CloseOnExec);
  ::execve(setup.program.c_str(), setup.argv.data(), setup.envp.data());
  reportAndExit(reportFD, Exec);
}

// Waits until fd is readable; false if the timeout passes first.
bool waitReadable(int fd, milliseconds timeout) {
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
Status awaitExec(const UniqueFD& report, const std::string& program) {
  if (!waitReadable(report.Get(), kStartBound)) {
    return fail(fmt::format("{} did not start within {} s", program, kStartBound.count()));
  }
  ChildFailure failure{};
  ssize_t got = 0;
  do {
    got = ::read(report.Get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return {};
  if (got != sizeof failure) return fail(fmt::format("cannot start {}: lost the child's report", program));
  return fail(fmt::format("cannot start {}: {}: {}", program, kStepNames[failure.step], errnoText(failure.err)));
}

int decodeStatus(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

Result<Process> Process::Start(const Command& command) {
  ChildSetup setup = TRY(prepare(command));
  int pipeFDs[2];
  if (::pipe2(pipeFDs, O_CLOEXEC) != 0) return fail(fmt::format("pipe: {}", errnoText(errno)));
  UniqueFD reportRead(pipeFDs[0]);
  UniqueFD reportWrite(pipeFDs[1]);

  pid_t pid = ::fork();
  if (pid < 0) return fail(fmt::format("fork: {}", errnoText(errno)));
  if (pid == 0) runChild(setup, reportWrite.Get());
  reportWrite.Reset();
  // The child does this too; doing it here as well means a stop() right
  // after start already reaches the group.
  ::setpgid(pid, pid);

  // Through syscall: glibc 2.36's <sys/pidfd.h> lacks extern "C" and does not link from C++.
  UniqueFD pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) {
    int err = errno;
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return fail(fmt::format("pidfd_open: {}", errnoText(err)));
  }
  Process process(pid, std::move(pidfd));
  TRY(awaitExec(reportRead, setup.program));
  return process;
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      exitStatus_(other.exitStatus_),
      stopped_(other.stopped_) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Stop();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    exitStatus_ = other.exitStatus_;
    stopped_ = other.stopped_;
  }
  return *this;
}

Process::~Process() { Stop(); }

bool Process::Running() { return pid_ >= 0 && !WaitExit(milliseconds(0)).has_value(); }

std::optional<int> Process::WaitExit(milliseconds timeout) {
  if (exitStatus_ || pid_ < 0) return exitStatus_;
  if (!waitReadable(pidfd_.Get(), timeout)) return std::nullopt;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) exitStatus_ = decodeStatus(status);
  return exitStatus_;
}

void Process::Stop(milliseconds grace) {
  if (pid_ < 0 || stopped_) return;
  stopped_ = true;
  ::kill(-pid_, SIGTERM);
  WaitExit(grace);
  // Also reaches whatever the program started, even if it has exited itself.
  ::kill(-pid_, SIGKILL);
  WaitExit(kKillBound);
  // Orphaned members are reaped by init; wait until they are gone.
  auto deadline = SteadyClock::now() + kKillBound;
  while (::kill(-pid_, 0) == 0 && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
  }
}

}  // namespace ovrin::platform
