#include "platform/launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/executables.h"
#include "platform/unique_fd.h"

namespace ovrin::platform {

namespace {

// In the forked children only async-signal-safe calls are allowed.
[[noreturn]] void execGrandchild(const std::string& program, char* const argv[], int reportFD) {
  ::setsid();
  pid_t grandchild = ::fork();
  if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
  int nullFD = ::open("/dev/null", O_RDWR);
  if (nullFD >= 0) {
    ::dup2(nullFD, STDIN_FILENO);
    ::dup2(nullFD, STDOUT_FILENO);
    ::dup2(nullFD, STDERR_FILENO);
  }
  ::execv(program.c_str(), argv);
  int err = errno;
  (void)!::write(reportFD, &err, sizeof err);
  ::_exit(127);
}

}  // namespace

Status launchDetached(const std::string& program, const std::vector<std::string>& args) {
  auto path = findExecutable(program);
  if (!path) return fail(fmt::format("starting {}: executable file not found", program));
  std::string resolved = path->string();
  std::vector<std::string> words = {resolved};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(fmt::format("starting {}: pipe: {}", program, std::strerror(errno)));
  UniqueFD reportRead(fds[0]);
  UniqueFD reportWrite(fds[1]);
  pid_t child = ::fork();
  if (child < 0) return fail(fmt::format("starting {}: fork: {}", program, std::strerror(errno)));
  if (child == 0) execGrandchild(resolved, argv.data(), reportWrite.Get());
  reportWrite.Reset();
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(fmt::format("starting {}: fork failed", program));
  // The pipe closes on exec, or carries the errno of a failed one.
  int err = 0;
  ssize_t got;
  do {
    got = ::read(reportRead.Get(), &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  if (got == sizeof err) return fail(fmt::format("starting {}: {}", program, std::strerror(err)));
  return {};
}

Status openWithDefaultApp(const std::string& path) {
  switch (currentOS()) {
    case OperatingSystem::Windows: return launchDetached("explorer", {path});
    case OperatingSystem::Macos: return launchDetached("open", {path});
    case OperatingSystem::Linux: break;
  }
  return launchDetached("xdg-open", {path});
}

}  // namespace ovrin::platform
