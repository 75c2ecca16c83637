/*
 * Peeks one byte without blocking; recv returning 0 means the peer's end of stream, while an
 * interrupted call counts as nothing yet.
 */
#include "platform/socket_peek.h"

#include <sys/socket.h>

#include <cerrno>

namespace ovrin::platform {

SocketPeek peekSocket(int fd) {
  char byte = 0;
  auto peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked > 0) return SocketPeek::Data;
  if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return SocketPeek::Nothing;
  return SocketPeek::Ended;
}

}  // namespace ovrin::platform
