#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "devtools/websocket_transport.h"
#include "support/collector.h"
#include "support/ports.h"

namespace ovrin::devtools {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The far end of one WebSocket connection, played by a script on a thread
// of its own. A script that must outlast the test's checks waits for release.
class Peer {
 public:
  using Script = std::function<void(tcp::socket&, Peer&)>;

  explicit Peer(Script script)
      : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)),
        thread_([this, script = std::move(script)] { serve(script); }) {}

  ~Peer() {
    released_.set_value();
    if (!accepted_) {
      // Nobody came (a failed test): connect once so the accept returns.
      tcp::socket poke(io_);
      beast::error_code ec;
      poke.connect(acceptor_.local_endpoint(), ec);
    }
    thread_.join();
  }

  std::string URL(std::string_view path = "/devtools/browser/peer") const {
    return fmt::format("ws://127.0.0.1:{}{}", acceptor_.local_endpoint().port(), path);
  }
  void WaitReleased() { released_.get_future().wait(); }

 private:
  void serve(const Script& script) {
    tcp::socket socket(io_);
    beast::error_code ec;
    acceptor_.accept(socket, ec);
    accepted_ = true;
    if (ec) return;
    try {
      script(socket, *this);
    } catch (const std::exception&) {
      // The client went away mid-script; the test's own checks say what matters.
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::promise<void> released_;
  std::atomic<bool> accepted_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

// Lives to the end of the call it is made in.
CancelableContext bounded() { return withTimeout(Context::Background(), 30s); }

Result<std::unique_ptr<WebSocketTransport>> dial(const Peer& peer, WebSocketOptions options = {}) {
  return WebSocketTransport::Dial(bounded().ctx, peer.URL(), std::move(options));
}

// What a started transport hands over, for the test to take in turn: each
// message, then the reason it ended. Shared with the transport's callbacks,
// which may outlive the inbox.
class Inbox {
 public:
  explicit Inbox(Transport& transport) : arrived_(std::make_shared<Arrivals>()), dropped_(std::make_shared<Dropped>()) {
    transport.Start([arrived = arrived_](std::string message) { arrived->Add(std::move(message)); },
                    [dropped = dropped_](OversizedMessage message) { dropped->Add(std::move(message)); },
                    [arrived = arrived_](const Error& why) { arrived->Add(fail(why)); });
  }

  // The messages dropped for their size so far, in order.
  std::vector<OversizedMessage> GetDropped() const { return dropped_->Items(); }

  // The next message, or why the transport ended.
  Result<std::string> Next() { return arrived_->Next().value_or(fail("nothing arrived in time")); }

 private:
  using Arrivals = test::Collector<Result<std::string>>;
  using Dropped = test::Collector<OversizedMessage>;
  std::shared_ptr<Arrivals> arrived_;
  std::shared_ptr<Dropped> dropped_;
};

Status send(Transport& transport, std::string message) {
  std::promise<Status> sent;
  transport.Send(std::move(message), [&](Status status) { sent.set_value(std::move(status)); });
  return sent.get_future().get();
}

TEST(WebSocketTransportTest, HandshakeCarriesExtraHeadersAndMessagesFlowBothWays) {
  std::string seenHeader, seenTarget;
  Peer peer([&](tcp::socket& socket, Peer&) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(socket, buffer, request);
    seenHeader = request["X-Extra"];
    seenTarget = request.target();
    websocket::stream<tcp::socket&> ws(socket);
    ws.accept(request);
    beast::flat_buffer message;
    ws.read(message);
    ws.text(true);
    ws.write(message.data());
    beast::error_code ec;
    ws.read(message, ec);  // until the client goes
  });

  auto transport = WebSocketTransport::Dial(bounded().ctx, peer.URL("/devtools/browser/abc?x=1"),
                                            {.headers = {{"X-Extra", "yes"}}});
  ASSERT_TRUE(transport) << transport.error().Message();
  Inbox inbox(**transport);
  ASSERT_TRUE(send(**transport, R"({"id":1})"));
  auto echoed = inbox.Next();
  ASSERT_TRUE(echoed) << echoed.error().Message();
  EXPECT_EQ(*echoed, R"({"id":1})");
  EXPECT_EQ(seenHeader, "yes");
  EXPECT_EQ(seenTarget, "/devtools/browser/abc?x=1");
}

// One message past the limit, whole or in fragments, is dropped alone: its
// head is kept to tell whom it was for, and the connection goes on.
TEST(WebSocketTransportTest, MessagePastTheLimitIsDroppedAloneAndTheConnectionGoesOn) {
  constexpr std::size_t kSmallLimit = 1024 * 1024;
  const std::string head = R"({"id":7,"result":{"value":")";
  Peer peer([&](tcp::socket& socket, Peer&) {
    websocket::stream<tcp::socket&> ws(socket);
    ws.accept();
    ws.text(true);
    ws.write(asio::buffer(std::string(kSmallLimit, 'a')));
    ws.write(asio::buffer(head + std::string(kSmallLimit, 'b')));
    // The same size again in three fragments.
    std::string fragmented = head + std::string(kSmallLimit, 'c');
    const std::size_t third = fragmented.size() / 3;
    ws.write_some(false, asio::buffer(fragmented.data(), third));
    ws.write_some(false, asio::buffer(fragmented.data() + third, third));
    ws.write_some(true, asio::buffer(fragmented.data() + 2 * third, fragmented.size() - 2 * third));
    ws.write(asio::buffer(std::string(R"({"id":8})")));
    beast::flat_buffer buffer;
    ws.read(buffer);
    ws.write(buffer.data());
    beast::error_code ec;
    ws.read(buffer, ec);  // until the client goes
  });

  auto transport = dial(peer, {.maxMessageBytes = kSmallLimit});
  ASSERT_TRUE(transport) << transport.error().Message();
  Inbox inbox(**transport);
  auto atLimit = inbox.Next();
  ASSERT_TRUE(atLimit) << atLimit.error().Message();
  EXPECT_EQ(atLimit->size(), kSmallLimit);
  auto after = inbox.Next();
  ASSERT_TRUE(after) << after.error().Message();
  EXPECT_EQ(*after, R"({"id":8})");

  auto dropped = inbox.GetDropped();
  ASSERT_EQ(dropped.size(), 2u);
  for (const auto& message : dropped) {
    EXPECT_EQ(message.size, head.size() + kSmallLimit);
    EXPECT_EQ(message.limit, kSmallLimit);
    EXPECT_EQ(message.head.size(), kOversizedHeadBytes);
    EXPECT_TRUE(message.head.starts_with(head)) << message.head.substr(0, 40);
  }
  ASSERT_TRUE(send(**transport, "still here"));
  auto echoed = inbox.Next();
  ASSERT_TRUE(echoed) << echoed.error().Message();
  EXPECT_EQ(*echoed, "still here");
}

// The peer counts the pings it answers; the transport sends the next ping
// only once the last was answered, so five pings mean four pongs arrived.
TEST(WebSocketTransportTest, PeerThatAnswersPingsStaysAndOneThatDoesNotIsDropped) {
  test::Collector<int> pings;
  Peer answering([&](tcp::socket& socket, Peer&) {
    websocket::stream<tcp::socket&> ws(socket);
    ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) pings.Add(1);
    });
    ws.accept();
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws.read(buffer, ec);  // reading answers pings
    if (ec) return;
    ws.text(true);
    ws.write(buffer.data(), ec);
    ws.read(buffer, ec);
  });
  Peer silent([](tcp::socket& socket, Peer& self) {
    websocket::stream<tcp::socket&> ws(socket);
    ws.accept();
    self.WaitReleased();  // never reads, so never answers a ping
  });

  // A pong may take long on a loaded machine: the deadline that keeps this
  // peer is generous, and only the silent one ever reaches its own.
  auto kept = dial(answering, {.pingInterval = 50ms, .pongWait = 30s});
  ASSERT_TRUE(kept) << kept.error().Message();
  Inbox keptInbox(**kept);
  ASSERT_TRUE(pings.WaitForCount(5));
  ASSERT_TRUE(send(**kept, "still here"));
  auto echoed = keptInbox.Next();
  ASSERT_TRUE(echoed) << echoed.error().Message();
  EXPECT_EQ(*echoed, "still here");

  auto dropped = dial(silent, {.pingInterval = 50ms, .pongWait = 200ms});
  ASSERT_TRUE(dropped) << dropped.error().Message();
  auto read = Inbox(**dropped).Next();
  ASSERT_FALSE(read);
  EXPECT_TRUE(is<TransportError>(read.error()));
  EXPECT_THAT(read.error().Message(), HasSubstr("no pong within 200ms"));
}

TEST(WebSocketTransportTest, SendThatMakesNoProgressClosesTheConnection) {
  Peer stalled([](tcp::socket& socket, Peer& self) {
    websocket::stream<tcp::socket&> ws(socket);
    ws.accept();
    self.WaitReleased();  // reads nothing: the socket buffers fill up
  });
  auto transport = dial(stalled, {.sendLimit = 500ms});
  ASSERT_TRUE(transport) << transport.error().Message();
  Inbox inbox(**transport);

  Status outcome;
  for (int i = 0; i < 64 && outcome; ++i) outcome = send(**transport, std::string(4 * 1024 * 1024, 'x'));
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(is<TransportError>(outcome.error()));
  EXPECT_THAT(outcome.error().Message(), HasSubstr("no progress within 500ms"));
  EXPECT_FALSE(inbox.Next());
}

TEST(WebSocketTransportTest, RefusedAndDeclinedHandshakesFail) {
  Peer declining([](tcp::socket& socket, Peer&) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(socket, buffer, request);
    http::response<http::string_body> response(http::status::forbidden, 11);
    response.body() = "no";
    response.prepare_payload();
    http::write(socket, response);
  });
  auto declined = dial(declining);
  ASSERT_FALSE(declined);
  EXPECT_EQ(declined.error().Message(), "websocket handshake declined with HTTP status 403");
  ASSERT_TRUE(is<HandshakeDeclined>(declined.error()));
  EXPECT_EQ(as<HandshakeDeclined>(declined.error())->status, 403);

  auto closed = test::HeldPort::Refusing().value();
  auto refused = WebSocketTransport::Dial(bounded().ctx, fmt::format("ws://127.0.0.1:{}/", closed.Port()));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is<TransportError>(refused.error()));
  EXPECT_THAT(refused.error().Message(), HasSubstr("refused"));

  auto secure = WebSocketTransport::Dial(bounded().ctx, "wss://127.0.0.1:1/");
  ASSERT_FALSE(secure);
  EXPECT_THAT(secure.error().Message(), HasSubstr("only ws://"));
}

}  // namespace
}  // namespace ovrin::devtools
