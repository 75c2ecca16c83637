#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

// Plain sockets on 127.0.0.1 for the targets that feed bytes to a server or
// a client the way a peer would. Every read gives up after a few seconds, so
// a target that stops answering fails the run instead of hanging it.
namespace ovrin::fuzz {

// A listening socket on a free loopback port.
platform::UniqueFD listenOnLoopback(std::uint16_t& port);
platform::UniqueFD acceptOne(int listener);
platform::UniqueFD connectToLoopback(std::uint16_t port);

// Writes all of bytes unless the peer has gone.
void sendAll(int fd, std::string_view bytes);
// Reads up to and including the first "\r\n\r\n": an HTTP head.
std::string readHead(int fd);
// Reads until the peer closes.
std::string readUntilClosed(int fd);

}  // namespace ovrin::fuzz
