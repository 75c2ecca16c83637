#include "support/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace ovrin::test {

namespace {

Error socketError(std::string_view what) {
  return Error(fmt::format("{}: {}", what, std::generic_category().message(errno)));
}

// A TCP socket bound to 127.0.0.1:port (0: any free one).
Result<platform::UniqueFD> boundSocket(std::uint16_t port) {
  platform::UniqueFD socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return fail(socketError("socket"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail(socketError(fmt::format("binding 127.0.0.1:{}", port)));
  }
  return socket;
}

std::uint16_t portOf(const platform::UniqueFD& socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// The lowest port the system hands out on its own.
int firstEphemeralPort() {
  int low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
  return low;
}

}  // namespace

Result<std::uint16_t> freePort() {
  constexpr int kLowest = 10000;
  const int end = std::max(firstEphemeralPort(), kLowest + 1000);
  std::mt19937 pick(std::random_device{}());
  std::uniform_int_distribution<int> ports(kLowest, end - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto port = static_cast<std::uint16_t>(ports(pick));
    if (boundSocket(port)) return port;  // closed again at once: free for the program
  }
  return fail(fmt::format("no free port found between {} and {}", kLowest, end));
}

Result<HeldPort> HeldPort::Refusing() {
  auto socket = TRY(boundSocket(0));
  const auto port = portOf(socket);
  return HeldPort(std::move(socket), port);
}

Result<HeldPort> HeldPort::Silent() {
  auto socket = TRY(boundSocket(0));
  if (::listen(socket.Get(), 4) != 0) return fail(socketError("listening"));
  const auto port = portOf(socket);
  return HeldPort(std::move(socket), port);
}

std::string HeldPort::URL(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }

}  // namespace ovrin::test
