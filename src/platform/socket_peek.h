#pragma once

namespace ovrin::platform {

// What a connected socket holds, looked at without taking it or waiting.
enum class SocketPeek {
  data,     // bytes to read
  ended,    // the peer closed its side, or the socket failed
  nothing,  // nothing yet
};

SocketPeek peek_socket(int fd);

}  // namespace ovrin::platform
