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

TEST(HTTPServer, SlowHandlersDoNotHoldUpOtherConnections) {
  // Every request waits until all of them are in its handler at once: a
  // server that handled them one at a time would never let them finish.
  constexpr int kRequests = 8;
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  test::ServedHTTP served([&](const Context&, const HTTPRequest&) {
    std::unique_lock lock(mu);
    ++inside;
    cv.notify_all();
    bool all = cv.wait_for(lock, 30s, [&] { return inside >= kRequests; });
    return HTTPResponse::Text(all ? 200 : 503, "");
  });
  int port = served.port;

  std::vector<int> statuses(kRequests);
  {
    std::vector<std::jthread> clients;
    for (int i = 0; i < kRequests; ++i) {
      clients.emplace_back([&, i] { statuses[i] = test::httpCall(port, {"GET", "/", {}, ""}).value().status; });
    }
  }
  for (int status : statuses) EXPECT_EQ(status, 200);
  EXPECT_TRUE(served.server.Shutdown(Context::Background()).has_value());
}

TEST(HTTPServer, ShutdownWaitsForRunningRequestsUntilItsDeadlineThenEndsThem) {
  std::atomic<bool> sawCancel = false;
  std::atomic<bool> started = false;
  HTTPServer server([&](const Context& ctx, const HTTPRequest&) {
    started = true;
    auto slept = ctx.Sleep(60s);
    sawCancel = !slept.has_value();
    return HTTPResponse::Text(200, "");
  });
  auto listener = TCPListener::Open("127.0.0.1", 0);
  ASSERT_TRUE(listener.has_value());
  int port = listener->Port();
  std::jthread serving([&server, l = std::move(*listener)]() mutable { EXPECT_TRUE(server.Serve(std::move(l))); });
  std::jthread client([port] { (void)test::httpCall(port, {"GET", "/", {}, ""}); });
  while (!started) std::this_thread::sleep_for(5ms);

  auto [ctx, cancel] = withTimeout(Context::Background(), 50ms);
  auto stopped = server.Shutdown(ctx);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(is<DeadlineExceeded>(stopped.error()));
  EXPECT_TRUE(sawCancel);
  // The listener is gone.
  EXPECT_FALSE(test::httpCall(port, {"GET", "/", {}, ""}, 5s).has_value());
}

TEST(HTTPServer, HeadersOverTheLimitAreRefused) {
  test::ServedHTTP served([](const Context&, const HTTPRequest&) { return HTTPResponse::Text(200, "ok"); });
  auto reply = test::httpCall(served.port, {"GET", "/", {{"X-Big", std::string(32 * 1024, 'a')}}, ""}, 10s);
  ASSERT_TRUE(reply.has_value()) << reply.error().Message();
  EXPECT_EQ(reply->status, 431);
}

TEST(HTTPServer, AStreamedBodyArrivesChunkedAndWhole) {
  test::ServedHTTP served([](const Context&, const HTTPRequest&) {
    return HTTPResponse{.contentType = "text/plain",
                        .stream = [](const Context&, HTTPStream& out) {
                          // The empty piece must not end the body early.
                          for (std::string_view piece : {"one ", "", "two"}) ASSERT_TRUE(out.Write(piece).has_value());
                        }};
  });
  auto reply = test::httpCall(served.port, {"GET", "/", {}, ""}, 10s);
  ASSERT_TRUE(reply.has_value()) << reply.error().Message();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "one two");
  EXPECT_EQ(reply->Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(reply->Header("Content-Length"), std::nullopt);
  EXPECT_EQ(reply->Header("Content-Type"), "text/plain");
}

TEST(HTTPServer, APeerThatGoesAwayEndsItsStream) {
  std::atomic<bool> finished = false;
  std::atomic<bool> ctxEnded = false;
  std::atomic<bool> writeFailed = false;
  test::ServedHTTP served([&](const Context&, const HTTPRequest&) {
    return HTTPResponse{.stream = [&](const Context& ctx, HTTPStream& out) {
      (void)out.Write("hello\n");
      auto watch = ctx.OnDone([&] { ctxEnded = true; });
      (void)test::waitUntil([&] { return ctxEnded.load(); }, 60s);
      writeFailed = !out.Write("more\n").has_value();
      finished = true;
    }};
  });
  auto reply = test::StreamingReply::Open(served.port, {"GET", "/", {}, ""});
  ASSERT_TRUE(reply.has_value()) << reply.error().Message();
  ASSERT_TRUE(reply->ReadUntil("hello\n").has_value());
  reply->Close();

  ASSERT_TRUE(test::waitUntil([&] { return finished.load(); }, 90s));
  EXPECT_TRUE(ctxEnded);
  EXPECT_TRUE(writeFailed);
}

// Peers that connect and never finish a request head hold no place for good:
// a new client takes the place of the one waiting longest, and a head that
// does not arrive in time closes its connection.
TEST(HTTPServer, IdleAndSlowPeersCannotStarveRealClients) {
  test::ServedHTTP served([](const Context&, const HTTPRequest&) { return HTTPResponse::Text(200, "ok"); },
                {.maxConnections = 128, .headTimeout = std::chrono::milliseconds(300)});
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<RawClient>(served.port));
    ASSERT_TRUE(idle.back()->Send("POST /mcp HTTP/1.1\r\n"));
  }
  auto reply = test::httpCall(served.port, {"POST", "/mcp", {}, "{}"}, 30s);
  ASSERT_TRUE(reply.has_value()) << reply.error().Message();
  EXPECT_EQ(reply->status, 200);
  // The head never completes: the server hangs up without an answer.
  EXPECT_EQ(idle.back()->ReadToClose(), "");
}

// Only the head is hurried: a kept-alive connection may idle between
// requests far longer than a head may take.
TEST(HTTPServer, AKeptAliveConnectionMayIdleBetweenRequests) {
  test::ServedHTTP served([](const Context&, const HTTPRequest& request) { return HTTPResponse::Text(200, request.target); },
                {.headTimeout = std::chrono::milliseconds(100)});
  RawClient client(served.port);
  ASSERT_TRUE(client.Send("GET /one HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_NE(client.ReadUntil("/one").find("200 OK"), std::string::npos);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(client.Send("GET /two HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_NE(client.ReadUntil("/two").find("200 OK"), std::string::npos);
}

TEST(HTTPServer, APeerThatHangsUpEndsItsRequestsContext) {
  std::atomic<bool> started = false;
  std::atomic<bool> canceled = false;
  test::ServedHTTP served([&](const Context& ctx, const HTTPRequest&) {
    started = true;
    canceled = !ctx.Sleep(60s).has_value();
    return HTTPResponse::Text(200, "too late");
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
  ASSERT_TRUE(test::waitUntil([&] { return started.load(); }, 30s));
  ::close(fd);
  EXPECT_TRUE(test::waitUntil([&] { return canceled.load(); }, 30s));
}

TEST(HTTPServer, AClientWaitingForItsAnswerIsNotTakenForGone) {
  test::ServedHTTP served([&](const Context& ctx, const HTTPRequest& request) {
    auto slept = ctx.Sleep(300ms);
    return HTTPResponse::Text(slept ? 200 : 499, request.target);
  });
  auto first = test::httpCall(served.port, {"GET", "/one", {}, ""});
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "/one");
}

// Refuses the head of a request for /refused.
std::optional<HTTPResponse> refuseRefused(const HTTPRequest& head) {
  if (head.target == "/refused") return HTTPResponse::Text(401, "refused\n");
  return std::nullopt;
}

// A refusal comes before any of the body is read, and the connection is let
// go after a linger that the peer's trickle does not prolong.
TEST(HTTPServer, ARefusedHeadIsAnsweredAtOnceAndItsConnectionLetGo) {
  std::atomic<int> handled = 0;
  test::ServedHTTP served(
      [&](const Context&, const HTTPRequest&) {
        ++handled;
        return HTTPResponse::Text(200, "ok");
      },
      {.linger = 200ms}, "127.0.0.1", refuseRefused);
  RawClient client(served.port);
  ASSERT_TRUE(client.Send("POST /refused HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n{"));
  auto answer = client.ReadUntil("refused\n");
  EXPECT_EQ(test::statusOf(answer), 401) << answer;
  EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
  EXPECT_TRUE(client.TrickleUntilClosed(20ms, 60s));
  EXPECT_EQ(handled, 0);
}

// The whole body is due within the read timeout, however steadily it trickles.
TEST(HTTPServer, ABodyThatTricklesIsCutOffAtTheReadTimeout) {
  std::atomic<int> handled = 0;
  test::ServedHTTP served(
      [&](const Context&, const HTTPRequest&) {
        ++handled;
        return HTTPResponse::Text(200, "ok");
      },
      {.readTimeout = 1s});
  RawClient client(served.port);
  ASSERT_TRUE(client.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n{"));
  EXPECT_TRUE(client.TrickleUntilClosed(20ms, 60s));
  EXPECT_EQ(handled, 0);
}

// The check sees the head's bytes as sent, however they arrive: a value's
// trailing blanks, which the parsed fields drop, stay in the exact one.
TEST(HTTPServer, TheCheckSeesTheHeadAsSentEvenInPieces) {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> seen;  // parsed, exact
  test::ServedHTTP served([](const Context&, const HTTPRequest&) { return HTTPResponse::Text(200, "ok"); }, {},
                          "127.0.0.1", [&](const HTTPRequest& head) -> std::optional<HTTPResponse> {
                            std::lock_guard lock(mu);
                            seen.emplace_back(head.Header("Authorization").value_or("<none>"),
                                              head.ExactHeader("Authorization").value_or("<none>"));
                            return std::nullopt;
                          });
  RawClient client(served.port);
  for (std::string_view piece : {"GET / HTTP/1.1\r\nHo", "st: x\r\nAuthorization: Bearer t", " \t\r", "\n\r\n"}) {
    ASSERT_TRUE(client.Send(piece));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(test::statusOf(client.ReadUntil("ok")), 200);
  std::lock_guard lock(mu);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "Bearer t");
  EXPECT_EQ(seen[0].second, "Bearer t \t");
}

// At the limit a newcomer takes the place of a refused peer, then of one
// that has not sent a whole head (the longest waiting first), before that of
// a client kept alive between its requests.
TEST(HTTPServer, AKeptAliveClientKeepsItsPlaceWhileNewcomersTakeThoseOfStrangers) {
  test::ServedHTTP served([](const Context&, const HTTPRequest& request) { return HTTPResponse::Text(200, request.target); },
                          {.maxConnections = 3, .headTimeout = 60s, .linger = 60s}, "127.0.0.1", refuseRefused);
  constexpr std::string_view kPartialHead = "GET /partial HTTP/1.1\r\n";
  RawClient kept(served.port);
  ASSERT_TRUE(kept.Send("GET /one HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(test::statusOf(kept.ReadUntil("/one")), 200);
  RawClient refused(served.port);
  ASSERT_TRUE(refused.Send("GET /refused HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_EQ(test::statusOf(refused.ReadUntil("refused\n")), 401);
  RawClient fresh(served.port);
  ASSERT_TRUE(fresh.Send(kPartialHead));

  RawClient first(served.port);
  ASSERT_TRUE(first.Send(kPartialHead));
  EXPECT_TRUE(refused.TrickleUntilClosed(20ms, 30s));
  RawClient second(served.port);
  ASSERT_TRUE(second.Send(kPartialHead));
  EXPECT_TRUE(fresh.WaitClosed(30s));
  RawClient third(served.port);
  ASSERT_TRUE(third.Send(kPartialHead));
  EXPECT_TRUE(first.WaitClosed(30s));

  ASSERT_TRUE(kept.Send("GET /two HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(test::statusOf(kept.ReadUntil("/two")), 200);
}

TEST(HTTPRequest, AnExactHeaderIsItsValueAsSent) {
  const HTTPRequest request{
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
    EXPECT_EQ(request.ExactHeader(name), value);
  }
  EXPECT_EQ(HTTPRequest{}.ExactHeader("Host"), std::nullopt);
}

TEST(TCPListener, ATakenPortFailsToOpen) {
  auto first = TCPListener::Open("127.0.0.1", 0);
  ASSERT_TRUE(first.has_value());
  auto second = TCPListener::Open("127.0.0.1", first->Port());
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().Message().find("listen tcp 127.0.0.1:"), std::string::npos);
}

}  // namespace
}  // namespace ovrin::net
