#include "devtools/websocket_transport.h"

#include <algorithm>
#include <deque>
#include <future>
#include <optional>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "base/duration.h"

namespace ovrin::devtools {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr std::size_t kKeptReadCapacity = 4 * 1024 * 1024;
// The most one read appends; a message grows by such steps.
constexpr std::size_t kReadChunk = 1024 * 1024;

Error transportError(std::string message) { return Error::Of<TransportError>(std::move(message)); }

Error transportError(std::string_view prefix, const boost::system::error_code& ec) {
  return Error::Of<TransportError>(std::string(prefix) + ec.message(), ec == beast::error::timeout);
}

std::string describe(Clock::duration d) {
  return formatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(d));
}

struct Endpoint {
  std::string host;         // for the resolver
  std::string port;
  std::string hostHeader;  // host and port as the URL wrote them
  std::string target;       // path and query
};

Result<Endpoint> parseEndpoint(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return fail(fmt::format("parsing websocket url {}: {}", url, parsed.error().message()));
  if (parsed->scheme() != "ws") return fail(fmt::format("websocket url {}: only ws:// is supported", url));
  Endpoint endpoint;
  endpoint.host = parsed->host_address();
  endpoint.port = parsed->has_port() ? std::string(parsed->port()) : "80";
  endpoint.hostHeader = parsed->encoded_host_and_port();
  endpoint.target = parsed->encoded_target();
  if (endpoint.target.empty()) endpoint.target = "/";
  return endpoint;
}

}  // namespace

struct WebSocketTransport::Impl {
  struct Outgoing {
    std::string message;
    SendDone done;
  };

  explicit Impl(WebSocketOptions opts) : options(std::move(opts)) {}

  WebSocketOptions options;
  net::io_context io;
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(io);
  websocket::stream<tcp::socket> ws{io};
  tcp::resolver resolver{io};
  net::steady_timer handshakeTimer{io};
  net::steady_timer writeTimer{io};
  net::steady_timer pingTimer{io};
  net::steady_timer pongTimer{io};

  // Touched only on the io thread.
  bool handshaking = false;
  bool writing = false;  // the front of the outbox is being written
  bool awaitingPong = false;
  std::deque<Outgoing> outbox;
  beast::flat_buffer readBuffer;
  std::optional<std::string> closedBecause;

  // A read is always running once started: control frames such as pongs
  // are only seen while one runs.
  OnMessage onMessage;
  OnOversized onOversized;
  OnEnd onEnd;
  std::optional<OversizedMessage> oversized;  // the message being dropped
  bool readingEnded = false;

  std::jthread thread{[this] { io.run(); }};  // last: starts once the rest exists

  bool OnIOThread() const { return std::this_thread::get_id() == thread.get_id(); }

  Error ClosedError() const { return transportError("websocket closed: " + *closedBecause); }

  // A close the transport decides itself: nobody waits for its outcome.
  void Drop(std::string reason) { (void)CloseNow(std::move(reason)); }

  Status CloseNow(std::string reason) {
    if (closedBecause) return {};
    closedBecause = std::move(reason);
    beast::error_code ec;
    ws.next_layer().close(ec);
    resolver.cancel();
    handshakeTimer.cancel();
    writeTimer.cancel();
    pingTimer.cancel();
    pongTimer.cancel();
    FailWaitingSends();
    EndReading(ClosedError());
    if (ec) return fail(transportError("closing websocket: ", ec));
    return {};
  }

  // The message being written, if any, learns its fate from its own handler.
  void FailWaitingSends() {
    std::deque<Outgoing> waiting;
    waiting.swap(outbox);
    if (writing) {
      outbox.push_back(std::move(waiting.front()));
      waiting.pop_front();
    }
    for (auto& item : waiting) item.done(fail(ClosedError()));
  }

  void Enqueue(Outgoing item) {
    if (closedBecause) return item.done(fail(ClosedError()));
    outbox.push_back(std::move(item));
    if (!writing) WriteNext();
  }

  void WriteNext() {
    if (outbox.empty() || closedBecause) return;
    writing = true;
    writeTimer.expires_after(options.sendLimit);
    writeTimer.async_wait([this](beast::error_code ec) {
      if (!ec) Drop("a send made no progress within " + describe(options.sendLimit));
    });
    ws.async_write(net::buffer(outbox.front().message), [this](beast::error_code ec, std::size_t) {
      writeTimer.cancel();
      writing = false;
      Outgoing sent = std::move(outbox.front());
      outbox.pop_front();
      if (ec) {
        Error err = closedBecause ? ClosedError() : transportError("websocket send: ", ec);
        Drop("send failed: " + ec.message());
        return sent.done(fail(std::move(err)));
      }
      sent.done({});
      WriteNext();
    });
  }

  // Reads frame by frame, so that a message past the limit costs only
  // itself: its bytes past the head are dropped as they come.
  void KeepReading() {
    ws.async_read_some(readBuffer, kReadChunk, [this](beast::error_code ec, std::size_t) {
      if (ec) {
        Error err = closedBecause ? ClosedError() : transportError("websocket read: ", ec);
        EndReading(std::move(err));
        Drop("read failed: " + ec.message());
        return;
      }
      if (oversized || readBuffer.size() > options.maxMessageBytes) DropReadBytes();
      if (ws.is_message_done()) FinishMessage();
      KeepReading();
    });
  }

  void DropReadBytes() {
    if (!oversized) {
      oversized = OversizedMessage{.head = {}, .size = 0, .limit = options.maxMessageBytes};
      auto head = beast::buffers_to_string(readBuffer.data());
      head.resize(std::min(head.size(), kOversizedHeadBytes));
      oversized->head = std::move(head);
    }
    oversized->size += readBuffer.size();
    readBuffer.clear();
  }

  void FinishMessage() {
    if (oversized) {
      onOversized(std::move(*oversized));
      oversized.reset();
    } else {
      onMessage(beast::buffers_to_string(readBuffer.data()));
      readBuffer.clear();
    }
    // One huge message should not pin its memory for the connection's life.
    if (readBuffer.capacity() > kKeptReadCapacity) readBuffer.shrink_to_fit();
  }

  // Only the first cause is told.
  void EndReading(const Error& why) {
    if (readingEnded || !onEnd) return;
    readingEnded = true;
    onEnd(why);
  }

  void StartReading(OnMessage messageSink, OnOversized oversizedSink, OnEnd endSink) {
    onMessage = std::move(messageSink);
    onOversized = std::move(oversizedSink);
    onEnd = std::move(endSink);
    if (closedBecause) return EndReading(ClosedError());
    ws.control_callback([this](websocket::frame_type kind, beast::string_view) { OnControlFrame(kind); });
    KeepReading();
    SchedulePing();
  }

  void SchedulePing() {
    pingTimer.expires_after(options.pingInterval);
    pingTimer.async_wait([this](beast::error_code ec) {
      if (!ec) Ping();
    });
  }

  void Ping() {
    awaitingPong = true;
    pongTimer.expires_after(options.pongWait);
    pongTimer.async_wait([this](beast::error_code ec) {
      if (!ec && awaitingPong) Drop("no pong within " + describe(options.pongWait));
    });
    ws.async_ping({}, [this](beast::error_code ec) {
      if (ec) Drop("ping failed: " + ec.message());
    });
  }

  void OnControlFrame(websocket::frame_type kind) {
    if (kind != websocket::frame_type::pong || !awaitingPong) return;
    awaitingPong = false;
    pongTimer.cancel();
    SchedulePing();
  }

  // Runs on the io thread; reply is set exactly once, when every step is over.
  void StartHandshake(const Endpoint& endpoint, websocket::response_type& response, std::promise<Status>& reply) {
    handshaking = true;
    handshakeTimer.expires_after(options.handshakeLimit);
    handshakeTimer.async_wait([this](beast::error_code ec) {
      if (!ec && handshaking) Drop("no handshake within " + describe(options.handshakeLimit));
    });
    resolver.async_resolve(endpoint.host, endpoint.port, [&, this](beast::error_code ec, tcp::resolver::results_type found) {
      if (ec) return FinishHandshake(reply, fail(transportError("resolving " + endpoint.host + ": ", ec)));
      net::async_connect(ws.next_layer(), found, [&, this](beast::error_code ec, const tcp::endpoint&) {
        if (ec) return FinishHandshake(reply, fail(transportError("connecting to " + endpoint.hostHeader + ": ", ec)));
        ws.next_layer().set_option(tcp::no_delay(true), ec);
        ws.set_option(websocket::stream_base::decorator([headers = options.headers](websocket::request_type& request) {
          for (const auto& [name, value] : headers) request.set(name, value);
        }));
        ws.async_handshake(response, endpoint.hostHeader, endpoint.target, [&, this](beast::error_code ec) {
          if (ec == websocket::error::upgrade_declined) {
            const int status = static_cast<int>(response.result_int());
            return FinishHandshake(reply, fail(Error::Of<HandshakeDeclined>(
                                               fmt::format("websocket handshake declined with HTTP status {}", status), status)));
          }
          if (ec) return FinishHandshake(reply, fail(transportError("websocket handshake: ", ec)));
          FinishHandshake(reply, {});
        });
      });
    });
  }

  void FinishHandshake(std::promise<Status>& reply, Status outcome) {
    handshaking = false;
    handshakeTimer.cancel();
    if (outcome && closedBecause) outcome = fail(ClosedError());
    if (!outcome) {
      if (closedBecause) outcome = fail(transportError("websocket handshake: " + *closedBecause));
      return reply.set_value(std::move(outcome));
    }
    // The limit is ours, per message (KeepReading); Beast's would close.
    ws.read_message_max(0);
    ws.auto_fragment(false);
    reply.set_value({});
  }

  Status Handshake(const Context& ctx, const Endpoint& endpoint) {
    if (auto err = ctx.Err()) return fail(Error::Wrap("websocket handshake", *err));
    websocket::response_type response;
    std::promise<Status> reply;
    auto outcome = reply.get_future();
    net::post(io, [&] { StartHandshake(endpoint, response, reply); });
    auto onCancel = ctx.OnDone([this] {
      net::post(io, [this] {
        if (handshaking) Drop("handshake canceled");
      });
    });
    Status status = outcome.get();
    onCancel.Reset();
    if (!status) {
      if (auto err = ctx.Err()) return fail(Error::Wrap("websocket handshake", *err));
    }
    return status;
  }
};

WebSocketTransport::WebSocketTransport(WebSocketOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

WebSocketTransport::~WebSocketTransport() {
  (void)Close();
  impl_->work.reset();
  impl_->thread.join();
}

Result<std::unique_ptr<WebSocketTransport>> WebSocketTransport::Dial(const Context& ctx, std::string_view url,
                                                                    WebSocketOptions options) {
  Endpoint endpoint = TRY(parseEndpoint(url));
  std::unique_ptr<WebSocketTransport> transport(new WebSocketTransport(std::move(options)));
  TRY(transport->impl_->Handshake(ctx, endpoint));
  return transport;
}

void WebSocketTransport::Send(std::string message, SendDone done) {
  net::post(impl_->io, [this, item = Impl::Outgoing{std::move(message), std::move(done)}]() mutable {
    impl_->Enqueue(std::move(item));
  });
}

void WebSocketTransport::Start(OnMessage onMessage, OnOversized onOversized, OnEnd onEnd) {
  net::post(impl_->io, [this, onMessage = std::move(onMessage), onOversized = std::move(onOversized),
                        onEnd = std::move(onEnd)]() mutable {
    impl_->StartReading(std::move(onMessage), std::move(onOversized), std::move(onEnd));
  });
}

Status WebSocketTransport::Close() {
  if (impl_->OnIOThread()) return impl_->CloseNow("closed by the client");
  std::promise<Status> reply;
  auto outcome = reply.get_future();
  net::post(impl_->io, [&] { reply.set_value(impl_->CloseNow("closed by the client")); });
  return outcome.get();
}

}  // namespace ovrin::devtools
