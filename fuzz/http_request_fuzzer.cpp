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

net::HttpResponse answer(const Context&, const net::HttpRequest& request) {
  std::string seen = request.method + " " + request.target + "\n";
  for (const auto& [name, value] : request.headers) seen += name + ": " + value + "\n";
  return net::HttpResponse::text(200, seen + std::to_string(request.body.size()) + "\n");
}

// One server for the whole run, on a thread of its own.
struct Server {
  net::HttpServer http{answer, {.max_body = 2048, .max_header = 1024, .max_connections = 8}};
  std::uint16_t port = 0;
  std::jthread thread;

  Server() {
    auto listener = net::TcpListener::open("127.0.0.1", 0).value();
    port = listener.port();
    thread = std::jthread([this, listener = std::move(listener)]() mutable { (void)http.serve(std::move(listener)); });
  }
  ~Server() { (void)http.shutdown(with_timeout(Context::background(), std::chrono::seconds(5)).ctx); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  auto peer = fuzz::connectToLoopback(server.port);
  fuzz::sendAll(peer.get(), std::string_view(reinterpret_cast<const char*>(data), size));
  shutdown(peer.get(), SHUT_WR);
  (void)fuzz::readUntilClosed(peer.get());
  return 0;
}
