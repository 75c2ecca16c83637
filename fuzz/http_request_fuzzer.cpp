// Any bytes a peer sends the HTTP server get answers or a closed connection,
// never a crash or a hang; the limits are small so that their paths run too.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "base/context.h"
#include "fuzz/loopback.h"
#include "net/http_server.h"

namespace {

using namespace ovrin;

net::HTTPResponse answer(const Context&, const net::HTTPRequest& request) {
  std::string seen = request.method + " " + request.target + "\n";
  for (const auto& [name, value] : request.headers) seen += name + ": " + value + "\n";
  return net::HTTPResponse::Text(200, seen + std::to_string(request.body.size()) + "\n");
}

// One server for the whole run, on a thread of its own.
struct Server {
  net::HTTPServer http{answer, {.maxBody = 2048, .maxHeader = 1024, .maxConnections = 8}};
  std::uint16_t port = 0;
  std::jthread thread;

  Server() {
    auto listener = net::TCPListener::Open("127.0.0.1", 0).value();
    port = listener.Port();
    thread = std::jthread([this, listener = std::move(listener)]() mutable { (void)http.Serve(std::move(listener)); });
  }
  ~Server() { (void)http.Shutdown(withTimeout(Context::Background(), std::chrono::seconds(5)).ctx); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  auto peer = fuzz::connectToLoopback(server.port);
  fuzz::sendAll(peer.Get(), std::string_view(reinterpret_cast<const char*>(data), size));
  shutdown(peer.Get(), SHUT_WR);
  (void)fuzz::readUntilClosed(peer.Get());
  return 0;
}
