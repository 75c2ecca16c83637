/*
 * Carries a signal out of its handler and into a context through a pipe. The handler writes one
 * byte, and a thread blocked on the read end cancels the context, which a handler could not do
 * safely itself. The global descriptor links the two and also marks that a watcher exists.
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
std::atomic<int> gSignalPipe = -1;

constexpr char kSignalled = 's';
constexpr char kStop = 'x';

extern "C" void onTerminationSignal(int) {
  // The handler can interrupt code that has yet to read errno, so the write must not change it.
  int saved = errno;
  char byte = kSignalled;
  if (int fd = gSignalPipe.load(); fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

void setHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

Result<std::unique_ptr<TerminationSignals>> TerminationSignals::Watch() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(fmt::format("signal pipe: {}", std::strerror(errno)));
  int expected = -1;
  // Claims the single slot before the handler is installed; a loser still holds both ends as plain
  // ints and closes them by hand.
  if (!gSignalPipe.compare_exchange_strong(expected, fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return fail("termination signals are already watched");
  }
  std::unique_ptr<TerminationSignals> signals(new TerminationSignals(UniqueFD(fds[0]), UniqueFD(fds[1])));
  setHandler(onTerminationSignal);
  return signals;
}

TerminationSignals::TerminationSignals(UniqueFD readEnd, UniqueFD writeEnd)
    : readEnd_(std::move(readEnd)), writeEnd_(std::move(writeEnd)), thread_([this] { run(); }) {}

TerminationSignals::~TerminationSignals() {
  // Handlers go first, then the stop byte wakes the reader so that join can return; the
  // descriptors close only after that, as members.
  setHandler(SIG_DFL);
  gSignalPipe = -1;
  char byte = kStop;
  (void)!::write(writeEnd_.Get(), &byte, 1);
  thread_.join();
}

void TerminationSignals::run() {
  while (true) {
    char byte = 0;
    ssize_t got = ::read(readEnd_.Get(), &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == kStop) return;
    ended_.cancel();
  }
}

void ignoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace ovrin::platform
