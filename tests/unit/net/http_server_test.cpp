#include "net/http_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/raw_client.h"
#include "support/served_http.h"
#include "support/wait.h"

namespace ovrin::net {
namespace {

using namespace std::chrono_literals;
using test::RawClient;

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
    bool all = cv.wait_for(lock, 30s, [&] { return inside >= kRequests; });
    return HttpResponse::text(all ? 200 : 503, "");
  });
  int port = served.port;

  std::vector<int> statuses(kRequests);
  {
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
    saw_cancel = !slept.has_value();
    return HttpResponse::text(200, "");
  });
  auto listener = TcpListener::open("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value());
  int port = listener->port();
  std::jthread serving([&server, l = std::move(*listener)]() mutable { EXPECT_TRUE(server.serve(std::move(l))); });
  std::jthread client([port] { (void)test::http_call(port, {"GET", "/", {}, ""}); });
  while (!started) std::this_thread::sleep_for(5ms);

  auto [ctx, cancel] = with_timeout(Context::background(), 50ms);
  auto stopped = server.shutdown(ctx);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(is<DeadlineExceeded>(stopped.error()));
  EXPECT_TRUE(saw_cancel);
  // The listener is gone.
  EXPECT_FALSE(test::http_call(port, {"GET", "/", {}, ""}, 5s).has_value());
}

TEST(HttpServer, HeadersOverTheLimitAreRefused) {
  test::ServedHttp served([](const Context&, const HttpRequest&) { return HttpResponse::text(200, "ok"); });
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
      auto watch = ctx.on_done([&] { ctx_ended = true; });
      (void)test::wait_until([&] { return ctx_ended.load(); }, 60s);
      write_failed = !out.write("more\n").has_value();
      finished = true;
    }};
  });
  auto reply = test::StreamingReply::open(served.port, {"GET", "/", {}, ""});
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  ASSERT_TRUE(reply->read_until("hello\n").has_value());
  reply->close();

  ASSERT_TRUE(test::wait_until([&] { return finished.load(); }, 90s));
  EXPECT_TRUE(ctx_ended);
  EXPECT_TRUE(write_failed);
}

// Peers that connect and never finish a request head hold no place for good:
// a new client takes the place of the one waiting longest, and a head that
// does not arrive in time closes its connection.
TEST(HttpServer, IdleAndSlowPeersCannotStarveRealClients) {
  test::ServedHttp served([](const Context&, const HttpRequest&) { return HttpResponse::text(200, "ok"); },
                {.max_connections = 128, .head_timeout = std::chrono::milliseconds(300)});
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<RawClient>(served.port));
    ASSERT_TRUE(idle.back()->send("POST /mcp HTTP/1.1\r\n"));
  }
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
  EXPECT_NE(client.read_until("/one").find("200 OK"), std::string::npos);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(client.send("GET /two HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_NE(client.read_until("/two").find("200 OK"), std::string::npos);
}

TEST(HttpServer, APeerThatHangsUpEndsItsRequestsContext) {
  std::atomic<bool> started = false;
  std::atomic<bool> canceled = false;
  test::ServedHttp served([&](const Context& ctx, const HttpRequest&) {
    started = true;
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
  const std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}";
  ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(test::wait_until([&] { return started.load(); }, 30s));
  ::close(fd);
  EXPECT_TRUE(test::wait_until([&] { return canceled.load(); }, 30s));
}

TEST(HttpServer, AClientWaitingForItsAnswerIsNotTakenForGone) {
  test::ServedHttp served([&](const Context& ctx, const HttpRequest& request) {
    auto slept = ctx.sleep(300ms);
    return HttpResponse::text(slept ? 200 : 499, request.target);
  });
  auto first = test::http_call(served.port, {"GET", "/one", {}, ""});
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "/one");
}

// Refuses the head of a request for /refused.
std::optional<HttpResponse> refuse_refused(const HttpRequest& head) {
  if (head.target == "/refused") return HttpResponse::text(401, "refused\n");
  return std::nullopt;
}

// A refusal comes before any of the body is read, and the connection is let
// go after a linger that the peer's trickle does not prolong.
TEST(HttpServer, ARefusedHeadIsAnsweredAtOnceAndItsConnectionLetGo) {
  std::atomic<int> handled = 0;
  test::ServedHttp served(
      [&](const Context&, const HttpRequest&) {
        ++handled;
        return HttpResponse::text(200, "ok");
      },
      {.linger = 200ms}, "127.0.0.1", refuse_refused);
  RawClient client(served.port);
  ASSERT_TRUE(client.send("POST /refused HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n{"));
  auto answer = client.read_until("refused\n");
  EXPECT_EQ(test::status_of(answer), 401) << answer;
  EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
  EXPECT_TRUE(client.trickle_until_closed(20ms, 60s));
  EXPECT_EQ(handled, 0);
}

// The whole body is due within the read timeout, however steadily it trickles.
TEST(HttpServer, ABodyThatTricklesIsCutOffAtTheReadTimeout) {
  std::atomic<int> handled = 0;
  test::ServedHttp served(
      [&](const Context&, const HttpRequest&) {
        ++handled;
        return HttpResponse::text(200, "ok");
      },
      {.read_timeout = 1s});
  RawClient client(served.port);
  ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n{"));
  EXPECT_TRUE(client.trickle_until_closed(20ms, 60s));
  EXPECT_EQ(handled, 0);
}

// The check sees the head's bytes as sent, however they arrive: a value's
// trailing blanks, which the parsed fields drop, stay in the exact one.
TEST(HttpServer, TheCheckSeesTheHeadAsSentEvenInPieces) {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> seen;  // parsed, exact
  test::ServedHttp served([](const Context&, const HttpRequest&) { return HttpResponse::text(200, "ok"); }, {},
                          "127.0.0.1", [&](const HttpRequest& head) -> std::optional<HttpResponse> {
                            std::lock_guard lock(mu);
                            seen.emplace_back(head.header("Authorization").value_or("<none>"),
                                              head.exact_header("Authorization").value_or("<none>"));
                            return std::nullopt;
                          });
  RawClient client(served.port);
  for (std::string_view piece : {"GET / HTTP/1.1\r\nHo", "st: x\r\nAuthorization: Bearer t", " \t\r", "\n\r\n"}) {
    ASSERT_TRUE(client.send(piece));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(test::status_of(client.read_until("ok")), 200);
  std::lock_guard lock(mu);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "Bearer t");
  EXPECT_EQ(seen[0].second, "Bearer t \t");
}

// At the limit a newcomer takes the place of a refused peer, then of one
// that has not sent a whole head (the longest waiting first), before that of
// a client kept alive between its requests.
TEST(HttpServer, AKeptAliveClientKeepsItsPlaceWhileNewcomersTakeThoseOfStrangers) {
  test::ServedHttp served([](const Context&, const HttpRequest& request) { return HttpResponse::text(200, request.target); },
                          {.max_connections = 3, .head_timeout = 60s, .linger = 60s}, "127.0.0.1", refuse_refused);
  constexpr std::string_view kPartialHead = "GET /partial HTTP/1.1\r\n";
  RawClient kept(served.port);
  ASSERT_TRUE(kept.send("GET /one HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(test::status_of(kept.read_until("/one")), 200);
  RawClient refused(served.port);
  ASSERT_TRUE(refused.send("GET /refused HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(test::status_of(refused.read_until("refused\n")), 401);
  RawClient fresh(served.port);
  ASSERT_TRUE(fresh.send(kPartialHead));

  RawClient first(served.port);
  ASSERT_TRUE(first.send(kPartialHead));
  EXPECT_TRUE(refused.trickle_until_closed(20ms, 30s));
  RawClient second(served.port);
  ASSERT_TRUE(second.send(kPartialHead));
  EXPECT_TRUE(fresh.wait_closed(30s));
  RawClient third(served.port);
  ASSERT_TRUE(third.send(kPartialHead));
  EXPECT_TRUE(first.wait_closed(30s));

  ASSERT_TRUE(kept.send("GET /two HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(test::status_of(kept.read_until("/two")), 200);
}

TEST(HttpRequest, AnExactHeaderIsItsValueAsSent) {
  const HttpRequest request{
      .head = "POST /mcp HTTP/1.1\r\nHost: a\r\nX-Authorization: no\r\nauthorization:  Bearer t \t\r\n"
              "Folded: one\r\n two\r\nAuthorization: second\r\nEmpty:\r\n\r\n"};
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"Authorization", "Bearer t \t"},  // the first of two, any case, blanks after the colon skipped
      {"Folded", "one\r\n two"},
      {"Empty", ""},
      {"Host", "a"},
      {"Missing", std::nullopt},
      {"POST /mcp HTTP/1.1\r\nHost", std::nullopt},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(request.exact_header(name), value);
  }
  EXPECT_EQ(HttpRequest{}.exact_header("Host"), std::nullopt);
}

TEST(TcpListener, ATakenPortFailsToOpen) {
  auto first = TcpListener::open("127.0.0.1", 0);
  ASSERT_TRUE(first.has_value());
  auto second = TcpListener::open("127.0.0.1", first->port());
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().message().find("listen tcp 127.0.0.1:"), std::string::npos);
}

}  // namespace
}  // namespace ovrin::net
