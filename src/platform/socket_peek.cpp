#include "platform/socket_peek.h"

#include <sys/socket.h>

#include <cerrno>

namespace ovrin::platform {

SocketPeek peek_socket(int fd) {
  char byte = 0;
  auto peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked > 0) return SocketPeek::data;
  if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return SocketPeek::nothing;
  return SocketPeek::ended;
}

}  // namespace ovrin::platform
