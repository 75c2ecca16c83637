/*
 * Tests HttpServer and TcpListener over loopback connections: requests handled in parallel,
 * shutdown with a deadline, the header size limit and a port already in use. Served runs a server
 * on its own thread for the tests that need no control over shutdown timing; the shutdown test
 * builds the same parts by hand so that it can inspect the outcome.
 */
#include "mcp_protocol/http_server.h"

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "support/http_client.h"

namespace ovrin::mcp_protocol {
namespace {

using namespace std::chrono_literals;

// Serves handler on an ephemeral loopback port until destroyed, whatever the
// test's assertions did.
class Served {
 public:
  explicit Served(HttpHandler handler) : server(std::move(handler)) {
    auto listener = TcpListener::open("127.0.0.1", 0);
    EXPECT_TRUE(listener.has_value());
    // Read before the listener is moved into the thread.
    port = listener->port();
    thread = std::jthread([this, l = std::move(*listener)]() mutable { EXPECT_TRUE(server.serve(std::move(l)).has_value()); });
  }
  // Runs before the members are destroyed: shutdown makes serve() return, without which joining
  // the thread would block for good.
  ~Served() { (void)server.shutdown(Context::background()); }

  HttpServer server;
  int port = 0;

 private:
  // Declared last, so it is destroyed and joined first, while the server it uses still exists.
  std::jthread thread;
};

TEST(HttpServer, SlowHandlersDoNotHoldUpOtherConnections) {
  // Every request waits until all of them are in its handler at once: a
  // server that handled them one at a time would never let them finish.
  constexpr int kRequests = 8;
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  Served served([&](const Context&, const HttpRequest&) {
    std::unique_lock lock(mu);
    ++inside;
    cv.notify_all();
    // Waiting releases the lock so that others can enter. The 30-second bound turns a serial
    // server into a 503 instead of a hang.
    bool all = cv.wait_for(lock, 30s, [&] { return inside >= kRequests; });
    return HttpResponse::text(all ? 200 : 503, "");
  });
  int port = served.port;

  std::vector<int> statuses(kRequests);
  {
    // The inner scope joins the clients before the statuses are read. Each thread writes only its
    // own element, so no lock is needed.
    std::vector<std::jthread> clients;
    for (int i = 0; i < kRequests; ++i) {
      clients.emplace_back([&, i] { statuses[i] = test::http_call(port, {"GET", "/", {}, ""}).value().status; });
    }
  }
  for (int status : statuses) EXPECT_EQ(status, 200);
  EXPECT_TRUE(served.server.shutdown(Context::background()).has_value());
}

TEST(HttpServer, ShutdownWaitsForRunningRequestsUntilItsDeadlineThenEndsThem) {
  std::atomic<bool> saw_cancel = false;
  std::atomic<bool> started = false;
  HttpServer server([&](const Context& ctx, const HttpRequest&) {
    // Lets the test hold back its shutdown until the request is inside the handler.
    started = true;
    auto slept = ctx.sleep(60s);
    // The sleep reports an error when its context ends early, which is how the handler notices the
    // shutdown.
    saw_cancel = !slept.has_value();
    return HttpResponse::text(200, "");
  });
  auto listener = TcpListener::open("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value());
  int port = listener->port();
  std::jthread serving([&server, l = std::move(*listener)]() mutable { server.serve(std::move(l)); });
  std::jthread client([port] { (void)test::http_call(port, {"GET", "/", {}, ""}); });
  while (!started) std::this_thread::sleep_for(5ms);

  auto [ctx, cancel] = with_timeout(Context::background(), 50ms);
  auto stopped = server.shutdown(ctx);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(is<DeadlineExceeded>(stopped.error()));
  // Read right after shutdown returns, so the handler must have been ended by then, not merely
  // told to stop.
  EXPECT_TRUE(saw_cancel);
  // The listener is gone.
  EXPECT_FALSE(test::http_call(port, {"GET", "/", {}, ""}, 5s).has_value());
}

TEST(HttpServer, HeadersOverTheLimitAreRefused) {
  Served served([](const Context&, const HttpRequest&) { return HttpResponse::text(200, "ok"); });
  // A single header value of 32,768 bytes is enough to pass the limit.
  auto reply = test::http_call(served.port, {"GET", "/", {{"X-Big", std::string(32 * 1024, 'a')}}, ""}, 10s);
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->status, 431);
}

TEST(TcpListener, ATakenPortFailsToOpen) {
  auto first = TcpListener::open("127.0.0.1", 0);
  ASSERT_TRUE(first.has_value());
  auto second = TcpListener::open("127.0.0.1", first->port());
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().message().find("listen tcp 127.0.0.1:"), std::string::npos);
}

}  // namespace
}  // namespace ovrin::mcp_protocol
