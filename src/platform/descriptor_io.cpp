#include "platform/descriptor_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovrin::platform {

namespace {

Error lastError() { return Error(std::strerror(errno)); }

}  // namespace

Result<bool> waitReadable(int fd, std::chrono::milliseconds limit) {
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
  auto polled = ::poll(&ready, 1, static_cast<int>(limit.count()));
  if (polled < 0 && errno != EINTR) return fail(lastError());
  return polled > 0;
}

Result<std::size_t> readSome(int fd, std::span<char> buffer) {
  for (;;) {
    auto got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(lastError());
    return static_cast<std::size_t>(got);
  }
}

Status writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    auto written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(lastError());
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace ovrin::platform
