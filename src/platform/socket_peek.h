#pragma once

namespace ovrin::platform {

// What a connected socket holds, looked at without taking it or waiting.
enum class SocketPeek {
  Data,     // bytes to read
  Ended,    // the peer closed its side, or the socket failed
  Nothing,  // nothing yet
};

SocketPeek peekSocket(int fd);

}  // namespace ovrin::platform
