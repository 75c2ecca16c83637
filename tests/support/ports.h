#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/unique_fd.h"

namespace ovrin::test {

// A loopback port nothing listens on, for a program the test starts to
// listen on. Taken below the range the system hands out for ephemeral ports,
// so no connection made meanwhile can take it before the program does.
Result<std::uint16_t> freePort();

// A loopback port this test holds for as long as this lives, so nobody else
// can take it and start answering, as could happen with a port just freed.
class HeldPort {
 public:
  // Refuses every connection: the socket is bound and never listens.
  static Result<HeldPort> Refusing();
  // Takes connections into its backlog and never answers: a client waits
  // until it gives up.
  static Result<HeldPort> Silent();

  std::uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string URL(std::string_view path = "/") const;

 private:
  HeldPort(platform::UniqueFD socket, std::uint16_t port) : socket_(std::move(socket)), port_(port) {}

  platform::UniqueFD socket_;
  std::uint16_t port_ = 0;
};

}  // namespace ovrin::test
