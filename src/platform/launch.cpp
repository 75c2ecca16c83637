/*
 * Starts programs detached by forking twice: the first child opens a new session, forks the
 * grandchild and exits at once, so the caller can reap it without waiting for the program. A
 * close-on-exec pipe tells the caller whether the grandchild's exec worked. Opening a path or
 * address with the desktop's default application is the same launch with a helper chosen per
 * system.
 */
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
[[noreturn]] void exec_grandchild(const std::string& program, char* const argv[], int report_fd) {
  ::setsid();
  // A session leader could acquire a controlling terminal; the grandchild is not one.
  pid_t grandchild = ::fork();
  if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
  }
  ::execv(program.c_str(), argv);
  // Saved at once, before another call can change errno.
  int err = errno;
  (void)!::write(report_fd, &err, sizeof err);
  ::_exit(127);
}

}  // namespace

Status launch_detached(const std::string& program, const std::vector<std::string>& args) {
  auto path = find_executable(program);
  if (!path) return fail(fmt::format("starting {}: executable file not found", program));
  std::string resolved = path->string();
  // Built before the fork, as allocating is not allowed after it. argv points into these strings,
  // so they must not change from here on.
  std::vector<std::string> words = {resolved};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(fmt::format("starting {}: pipe: {}", program, std::strerror(errno)));
  UniqueFd report_read(fds[0]);
  UniqueFd report_write(fds[1]);
  pid_t child = ::fork();
  if (child < 0) return fail(fmt::format("starting {}: fork: {}", program, std::strerror(errno)));
  if (child == 0) exec_grandchild(resolved, argv.data(), report_write.get());
  // While our own copy of the write end is open, the read below would never see the end of the
  // pipe.
  report_write.reset();
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit status 1 is the first child reporting that its own fork failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(fmt::format("starting {}: fork failed", program));
  // The pipe closes on exec, or carries the errno of a failed one.
  int err = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  if (got == sizeof err) return fail(fmt::format("starting {}: {}", program, std::strerror(err)));
  return {};
}

Status open_with_default_app(const std::string& path) {
  switch (current_os()) {
    case OperatingSystem::windows: return launch_detached("explorer", {path});
    case OperatingSystem::macos: return launch_detached("open", {path});
    case OperatingSystem::linux: break;
  }
  return launch_detached("xdg-open", {path});
}

}  // namespace ovrin::platform
