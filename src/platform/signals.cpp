/*
 * Turns SIGINT and SIGTERM into a cancelled context by way of a pipe. The signal handler only
 * writes a byte, and a thread blocked on the read end does the cancelling, which would not be
 * allowed inside a handler. The global descriptor links the two and also marks whether a watch is
 * active.
 */
#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace ovrin::platform {

namespace {

// The handler may only touch this: a pipe write is async-signal-safe.
std::atomic<int> g_signal_pipe = -1;

constexpr char kSignalled = 's';
constexpr char kStop = 'x';

extern "C" void on_termination_signal(int) {
  // The write may change errno under whatever code the signal interrupted.
  int saved = errno;
  char byte = kSignalled;
  if (int fd = g_signal_pipe.load(); fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

void set_handler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

Result<std::unique_ptr<TerminationSignals>> TerminationSignals::watch() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(fmt::format("signal pipe: {}", std::strerror(errno)));
  int expected = -1;
  // Claims the single slot atomically: of two concurrent calls one gets it, and the other closes
  // its pipe and fails.
  if (!g_signal_pipe.compare_exchange_strong(expected, fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return fail("termination signals are already watched");
  }
  std::unique_ptr<TerminationSignals> signals(new TerminationSignals(UniqueFd(fds[0]), UniqueFd(fds[1])));
  set_handler(on_termination_signal);
  return signals;
}

// The thread is the last member, so the context and descriptors are ready before run() uses them.
TerminationSignals::TerminationSignals(UniqueFd read_end, UniqueFd write_end)
    : read_end_(std::move(read_end)), write_end_(std::move(write_end)), thread_([this] { run(); }) {}

TerminationSignals::~TerminationSignals() {
  // Handlers go first and the pipe is unpublished next, before the members close it. The stop byte
  // then ends the blocking read so that the join can return.
  set_handler(SIG_DFL);
  g_signal_pipe = -1;
  char byte = kStop;
  (void)!::write(write_end_.get(), &byte, 1);
  thread_.join();
}

void TerminationSignals::run() {
  while (true) {
    char byte = 0;
    ssize_t got = ::read(read_end_.get(), &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == kStop) return;
    // Keeps reading afterwards, so later signals are drained until the stop byte comes.
    ended_.cancel();
  }
}

void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace ovrin::platform
