#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/wait.h"
#include "tabwright/mcp/server.h"

namespace ovrin::test {

// The tool server on an ephemeral loopback port, served on a thread of its
// own from construction until destruction.
class ServedToolServer {
 public:
  static constexpr std::string_view kToken = "t0ken-for-tests";

  explicit ServedToolServer(std::shared_ptr<browser::Browser> browser, std::vector<mcp::ServerOption> options = {})
      : server(mcp::newServer(std::move(browser), std::make_shared<config::ConfigStore>(), std::move(options))) {
    server->authToken = kToken;
    auto listener = net::TCPListener::Open("127.0.0.1", 0);
    EXPECT_TRUE(listener.has_value()) << listener.error().Message();
    port = listener->Port();
    thread_ = std::jthread([this, l = std::move(*listener)]() mutable { served = server->ListenAndServe(std::move(l)); });
    // Serving has begun once anything answers.
    EXPECT_TRUE(waitUntil([&] { return httpCall(port, {"GET", "/", {}, ""}, std::chrono::seconds(5)).has_value(); },
                           std::chrono::seconds(20)));
  }

  ~ServedToolServer() {
    auto [ctx, cancel] = withTimeout(Context::Background(), std::chrono::seconds(10));
    EXPECT_TRUE(server->Shutdown(ctx).has_value());
    thread_.join();
    EXPECT_TRUE(served.has_value());
  }

  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port) + "/mcp"; }

  std::shared_ptr<mcp::Server> server;
  int port = 0;
  Status served;

 private:
  std::jthread thread_;
};

}  // namespace ovrin::test
