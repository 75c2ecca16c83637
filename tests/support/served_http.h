#pragma once

#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "net/http_server.h"

namespace ovrin::test {

// Serves handler on an ephemeral port of host (a loopback address) until
// destroyed, whatever the test's assertions did.
class ServedHttp {
 public:
  explicit ServedHttp(net::HttpHandler handler, net::HttpLimits limits = {}, std::string_view host = "127.0.0.1",
                      net::HttpHeadCheck check = {})
      : server(std::move(handler), limits, std::move(check)) {
    auto listener = net::TcpListener::open(host, 0);
    EXPECT_TRUE(listener.has_value()) << listener.error().message();
    port = listener->port();
    thread = std::jthread([this, l = std::move(*listener)]() mutable { EXPECT_TRUE(server.serve(std::move(l)).has_value()); });
  }
  ~ServedHttp() { (void)server.shutdown(Context::background()); }

  net::HttpServer server;
  int port = 0;

 private:
  std::jthread thread;
};

}  // namespace ovrin::test
