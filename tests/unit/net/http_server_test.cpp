/*
 * Tests the HTTP server over loopback connections, from parallel requests and shutdown to streamed
 * bodies, slow peers and clients that vanish. Most tests use ServedHttp and an ordinary client;
 * RawClient or a bare socket is used where a request must stay incomplete, a connection must be
 * reused or the peer must leave early. Handlers report through atomics, since they run on other
 * threads than the test, and waits are bounded so that a failure does not become a hang.
 */
#include "net/http_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/served_http.h"
#include "support/wait.h"

namespace ovrin::net {
namespace {

using namespace std::chrono_literals;

TEST(HttpServer, SlowHandlersDoNotHoldUpOtherConnections) {
  // Every request waits until all of them are in its handler at once: a
  // server that handled them one at a time would never let them finish.
  constexpr int kRequests = 8;
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  test::ServedHttp served([&](const Context&, const HttpRequest&) {
    std::unique_lock lock(mu);
    ++inside;
    cv.notify_all();
    // True only if all eight requests are inside together; otherwise the wait runs out and the 503
    // shows in the statuses.
    bool all = cv.wait_for(lock, 30s, [&] { return inside >= kRequests; });
    return HttpResponse::text(all ? 200 : 503, "");
  });
  int port = served.port;

  std::vector<int> statuses(kRequests);
  {
    // Leaving this scope joins the clients, so every status has been written before the loop below
    // reads it.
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
    started = true;
    auto slept = ctx.sleep(60s);
    // An early end of the 60-second sleep means the context was canceled, while a full sleep
    // leaves this false.
    saw_cancel = !slept.has_value();
    return HttpResponse::text(200, "");
  });
  auto listener = TcpListener::open("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value());
  int port = listener->port();
  std::jthread serving([&server, l = std::move(*listener)]() mutable { EXPECT_TRUE(server.serve(std::move(l))); });
  std::jthread client([port] { (void)test::http_call(port, {"GET", "/", {}, ""}); });
  while (!started) std::this_thread::sleep_for(5ms);

  // 50 ms is far less than the handler's sleep, so the deadline is certain to pass while the
  // request is running.
  auto [ctx, cancel] = with_timeout(Context::background(), 50ms);
  auto stopped = server.shutdown(ctx);
  ASSERT_FALSE(stopped.has_value());
  // Shutdown reports that its time ran out even though it then ended the request.
  EXPECT_TRUE(is<DeadlineExceeded>(stopped.error()));
  EXPECT_TRUE(saw_cancel);
  // The listener is gone.
  EXPECT_FALSE(test::http_call(port, {"GET", "/", {}, ""}, 5s).has_value());
}

TEST(HttpServer, HeadersOverTheLimitAreRefused) {
  test::ServedHttp served([](const Context&, const HttpRequest&) { return HttpResponse::text(200, "ok"); });
  // The header is well formed and only too large, hence 431 and not a plain 400.
  auto reply = test::http_call(served.port, {"GET", "/", {{"X-Big", std::string(32 * 1024, 'a')}}, ""}, 10s);
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->status, 431);
}

TEST(HttpServer, AStreamedBodyArrivesChunkedAndWhole) {
  test::ServedHttp served([](const Context&, const HttpRequest&) {
    return HttpResponse{.content_type = "text/plain",
                        .stream = [](const Context&, HttpStream& out) {
                          // The empty piece must not end the body early.
                          for (std::string_view piece : {"one ", "", "two"}) ASSERT_TRUE(out.write(piece).has_value());
                        }};
  });
  auto reply = test::http_call(served.port, {"GET", "/", {}, ""}, 10s);
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "one two");
  // The length is not known when the head is sent, so the body goes out in chunks and
  // Content-Length must be absent.
  EXPECT_EQ(reply->header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(reply->header("Content-Length"), std::nullopt);
  EXPECT_EQ(reply->header("Content-Type"), "text/plain");
}

TEST(HttpServer, APeerThatGoesAwayEndsItsStream) {
  std::atomic<bool> finished = false;
  std::atomic<bool> ctx_ended = false;
  std::atomic<bool> write_failed = false;
  test::ServedHttp served([&](const Context&, const HttpRequest&) {
    return HttpResponse{.stream = [&](const Context& ctx, HttpStream& out) {
      (void)out.write("hello\n");
      // The returned value is held so that the callback stays registered while the handler waits
      // below.
      auto watch = ctx.on_done([&] { ctx_ended = true; });
      (void)test::wait_until([&] { return ctx_ended.load(); }, 60s);
      // Tried after the context has ended, so it must report failure instead of pretending that
      // the data went out.
      write_failed = !out.write("more\n").has_value();
      finished = true;
    }};
  });
  auto reply = test::StreamingReply::open(served.port, {"GET", "/", {}, ""});
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  // Waiting for the first piece makes sure the stream is running before the client closes it.
  ASSERT_TRUE(reply->read_until("hello\n").has_value());
  reply->close();

  // Longer than the handler's own 60 seconds, so even a missed cancellation lets the handler
  // finish and the checks below tell what went wrong.
  ASSERT_TRUE(test::wait_until([&] { return finished.load(); }, 90s));
  EXPECT_TRUE(ctx_ended);
  EXPECT_TRUE(write_failed);
}

// A raw client socket connected to 127.0.0.1:port, closed when it goes.
class RawClient {
 public:
  // A failed connect is only remembered; it shows when send() returns false.
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Bounds each receive, so a server that keeps the connection open delays a test but cannot
    // block it for good.
    timeval limit{.tv_sec = 30, .tv_usec = 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawClient() { ::close(fd_); }
  // The destructor closes the descriptor, so a copy would close it twice.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool send(std::string_view data) {
    // MSG_NOSIGNAL turns writing to a closed connection into an error instead of a SIGPIPE that
    // would kill the test program. A partial write counts as failure.
    return connected_ && ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }
  // What arrives until the server closes, or 30 s pass without a byte.
  std::string read_to_close() {
    std::string out;
    char chunk[4096];
    // Stops at 0 when the server closes and at -1 on an error or timeout; both return what has
    // arrived so far.
    for (ssize_t n; (n = ::recv(fd_, chunk, sizeof chunk, 0)) > 0;) out.append(chunk, static_cast<std::size_t>(n));
    return out;
  }
  // One response's worth: reads until text has arrived.
  std::string read_until(std::string_view text) {
    std::string out;
    char chunk[4096];
    // Searches everything received so far, so text split between two receives is still found. More
    // than the text may be returned, and less if the connection ends first.
    for (ssize_t n; out.find(text) == std::string::npos && (n = ::recv(fd_, chunk, sizeof chunk, 0)) > 0;) {
      out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Peers that connect and never finish a request head hold no place for good:
// a new client takes the place of the one waiting longest, and a head that
// does not arrive in time closes its connection.
TEST(HttpServer, IdleAndSlowPeersCannotStarveRealClients) {
  test::ServedHttp served([](const Context&, const HttpRequest&) { return HttpResponse::text(200, "ok"); },
                {.max_connections = 128, .head_timeout = std::chrono::milliseconds(300)});
  std::vector<std::unique_ptr<RawClient>> idle;
  // With 128 places for 200 peers, at least 72 must lose theirs. They send one line and no blank
  // line, so their heads stay incomplete.
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<RawClient>(served.port));
    ASSERT_TRUE(idle.back()->send("POST /mcp HTTP/1.1\r\n"));
  }
  // Arrives after the idle peers and must still be served.
  auto reply = test::http_call(served.port, {"POST", "/mcp", {}, "{}"}, 30s);
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_EQ(reply->status, 200);
  // The head never completes: the server hangs up without an answer.
  EXPECT_EQ(idle.back()->read_to_close(), "");
}

// Only the head is hurried: a kept-alive connection may idle between
// requests far longer than a head may take.
TEST(HttpServer, AKeptAliveConnectionMayIdleBetweenRequests) {
  test::ServedHttp served([](const Context&, const HttpRequest& request) { return HttpResponse::text(200, request.target); },
                {.head_timeout = std::chrono::milliseconds(100)});
  RawClient client(served.port);
  ASSERT_TRUE(client.send("GET /one HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  // The handler sends the target back as the body, so reaching "/one" means the whole response has
  // been read and the connection is idle again.
  EXPECT_NE(client.read_until("/one").find("200 OK"), std::string::npos);
  // Five times the head timeout of 100 ms: a timer still running between requests would close the
  // connection here.
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(client.send("GET /two HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_NE(client.read_until("/two").find("200 OK"), std::string::npos);
}

TEST(HttpServer, APeerThatHangsUpEndsItsRequestsContext) {
  std::atomic<bool> started = false;
  std::atomic<bool> canceled = false;
  test::ServedHttp served([&](const Context& ctx, const HttpRequest&) {
    started = true;
    // Becomes true only if the context ends before the 60 seconds are over.
    canceled = !ctx.sleep(60s).has_value();
    return HttpResponse::text(200, "too late");
  });
  // A client that sends its request and goes away without reading.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(served.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // The body matches its declared two bytes, so the request is complete and the handler starts
  // without waiting for more.
  const std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}";
  ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  // Closing any earlier could end the connection before the handler had a context to watch.
  ASSERT_TRUE(test::wait_until([&] { return started.load(); }, 30s));
  ::close(fd);
  EXPECT_TRUE(test::wait_until([&] { return canceled.load(); }, 30s));
}

TEST(HttpServer, AClientWaitingForItsAnswerIsNotTakenForGone) {
  test::ServedHttp served([&](const Context& ctx, const HttpRequest& request) {
    // The client is silent during this time, which must not be mistaken for a hang-up; a canceled
    // sleep would show as 499.
    auto slept = ctx.sleep(300ms);
    return HttpResponse::text(slept ? 200 : 499, request.target);
  });
  auto first = test::http_call(served.port, {"GET", "/one", {}, ""});
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "/one");
}

TEST(TcpListener, ATakenPortFailsToOpen) {
  auto first = TcpListener::open("127.0.0.1", 0);
  ASSERT_TRUE(first.has_value());
  // The first listener is still open, so asking for its exact port has to fail, and the message
  // names the address.
  auto second = TcpListener::open("127.0.0.1", first->port());
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().message().find("listen tcp 127.0.0.1:"), std::string::npos);
}

}  // namespace
}  // namespace ovrin::net
