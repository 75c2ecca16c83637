#pragma once

#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "net/http_server.h"

namespace ovrin::test {

// Serves handler on an ephemeral port of host (a loopback address) until
// destroyed, whatever the test's assertions did.
class ServedHTTP {
 public:
  explicit ServedHTTP(net::HTTPHandler handler, net::HTTPLimits limits = {}, std::string_view host = "127.0.0.1",
                      net::HTTPHeadCheck check = {})
      : server(std::move(handler), limits, std::move(check)) {
    auto listener = net::TCPListener::Open(host, 0);
    EXPECT_TRUE(listener.has_value()) << listener.error().Message();
    port = listener->Port();
    thread_ = std::jthread([this, l = std::move(*listener)]() mutable { EXPECT_TRUE(server.Serve(std::move(l)).has_value()); });
  }
  ~ServedHTTP() { (void)server.Shutdown(Context::Background()); }

  net::HTTPServer server;
  int port = 0;

 private:
  std::jthread thread_;
};

}  // namespace ovrin::test
