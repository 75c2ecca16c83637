#include "fuzz/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace ovrin::fuzz {

namespace {

constexpr int kReadLimitSeconds = 10;

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

platform::UniqueFD withReadLimit(platform::UniqueFD fd) {
  timeval limit{.tv_sec = kReadLimitSeconds, .tv_usec = 0};
  if (setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) die("setsockopt");
  return fd;
}

// One read; 0 at the end, and the run stops on a read that times out.
// libFuzzer's timer signal may interrupt any call here: it is tried again.
std::size_t readSome(int fd, char* into, std::size_t size) {
  ssize_t n;
  do n = recv(fd, into, size, 0);
  while (n < 0 && errno == EINTR);
  // When SO_RCVTIMEO runs out, a blocking recv fails with one of these codes; other errors, such
  // as a reset, read as the end.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) die("the peer stopped answering");
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

// An interrupted connect goes on by itself: wait until it has ended and
// take its outcome.
bool connectedAfterSignal(int fd) {
  // Reads the errno that connect left, so no other call may come between the two.
  if (errno != EINTR) return false;
  pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
  int polled;
  do polled = poll(&ready, 1, kReadLimitSeconds * 1000);
  while (polled < 0 && errno == EINTR);
  int error = 0;
  socklen_t length = sizeof error;
  // The socket also becomes writable when the connect fails; only SO_ERROR tells which happened.
  if (polled != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
  // Lets the caller's die print the real reason.
  errno = error;
  return error == 0;
}

}  // namespace

platform::UniqueFD listenOnLoopback(std::uint16_t& port) {
  platform::UniqueFD fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Port 0 makes the kernel pick a free port, which getsockname then writes back into address.
  auto address = loopback(0);
  socklen_t length = sizeof address;
  if (!fd || bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd.Get(), 16) != 0 ||
      getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    die("listen");
  }
  port = ntohs(address.sin_port);
  return fd;
}

platform::UniqueFD acceptOne(int listener) {
  int accepted;
  do accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  while (accepted < 0 && errno == EINTR);
  platform::UniqueFD fd(accepted);
  if (!fd) die("accept");
  return withReadLimit(std::move(fd));
}

platform::UniqueFD connectToLoopback(std::uint16_t port) {
  platform::UniqueFD fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto address = loopback(port);
  if (!fd) die("socket");
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && !connectedAfterSignal(fd.Get())) {
    die("connect");
  }
  return withReadLimit(std::move(fd));
}

void sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A peer may close before it has read everything, so a failed send ends the writing quietly;
    // MSG_NOSIGNAL keeps it from raising SIGPIPE.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string readHead(int fd) {
  std::string head;
  // One byte per read, so that whatever follows the blank line stays in the socket for the next
  // reader.
  char c;
  while (!head.ends_with("\r\n\r\n") && readSome(fd, &c, 1) == 1) head += c;
  return head;
}

std::string readUntilClosed(int fd) {
  std::string text;
  char buffer[4096];
  while (std::size_t n = readSome(fd, buffer, sizeof buffer)) text.append(buffer, n);
  return text;
}

}  // namespace ovrin::fuzz
