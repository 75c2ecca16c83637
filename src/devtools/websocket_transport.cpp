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

Error transport_error(std::string message) { return Error::of<TransportError>(std::move(message)); }

Error transport_error(std::string_view prefix, const boost::system::error_code& ec) {
  return Error::of<TransportError>(std::string(prefix) + ec.message(), ec == beast::error::timeout);
}

std::string describe(Clock::duration d) {
  return format_duration(std::chrono::duration_cast<std::chrono::nanoseconds>(d));
}

struct Endpoint {
  std::string host;         // for the resolver
  std::string port;
  std::string host_header;  // host and port as the URL wrote them
  std::string target;       // path and query
};

// Host and port go to the resolver, host_header and target into the HTTP request. With host
// localhost, no port and no path, port becomes 80, host_header stays localhost and target becomes
// /.
Result<Endpoint> parse_endpoint(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return fail(fmt::format("parsing websocket url {}: {}", url, parsed.error().message()));
  if (parsed->scheme() != "ws") return fail(fmt::format("websocket url {}: only ws:// is supported", url));
  Endpoint endpoint;
  endpoint.host = parsed->host_address();
  endpoint.port = parsed->has_port() ? std::string(parsed->port()) : "80";
  endpoint.host_header = parsed->encoded_host_and_port();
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
  // Keeps io.run() from returning while nothing is pending, as when the thread starts; the
  // destructor resets it so that the thread can end.
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(io);
  websocket::stream<tcp::socket> ws{io};
  tcp::resolver resolver{io};
  net::steady_timer handshake_timer{io};
  net::steady_timer write_timer{io};
  net::steady_timer ping_timer{io};
  net::steady_timer pong_timer{io};

  // Touched only on the io thread.
  bool handshaking = false;
  bool writing = false;  // the front of the outbox is being written
  bool awaiting_pong = false;
  std::deque<Outgoing> outbox;
  beast::flat_buffer read_buffer;
  std::optional<std::string> closed_because;

  // A read is always running once started: control frames such as pongs
  // are only seen while one runs.
  OnMessage on_message;
  OnOversized on_oversized;
  // Empty until start, which is how end_reading knows that a close came first.
  OnEnd on_end;
  std::optional<OversizedMessage> oversized;  // the message being dropped
  bool reading_ended = false;

  std::jthread thread{[this] { io.run(); }};  // last: starts once the rest exists

  bool on_io_thread() const { return std::this_thread::get_id() == thread.get_id(); }

  Error closed_error() const { return transport_error("websocket closed: " + *closed_because); }

  // A close the transport decides itself: nobody waits for its outcome.
  void drop(std::string reason) { (void)close_now(std::move(reason)); }

  // Runs on the io thread. The first reason stays, and a later close returns success without doing
  // anything. The reason is set before the callbacks run, since one of them may call close again.
  // A message in flight reports from its own handler later, so its done can follow on_end.
  Status close_now(std::string reason) {
    if (closed_because) return {};
    closed_because = std::move(reason);
    beast::error_code ec;
    ws.next_layer().close(ec);
    resolver.cancel();
    // A pending timer would keep io.run() going and the destructor's join waiting: for the ping
    // timer, up to 20 seconds by default.
    handshake_timer.cancel();
    write_timer.cancel();
    ping_timer.cancel();
    pong_timer.cancel();
    fail_waiting_sends();
    end_reading(closed_error());
    if (ec) return fail(transport_error("closing websocket: ", ec));
    return {};
  }

  // The message being written, if any, learns its fate from its own handler.
  void fail_waiting_sends() {
    std::deque<Outgoing> waiting;
    waiting.swap(outbox);
    // The write handler takes its message from the front of the outbox, so the one in flight has
    // to stay there. Of three queued messages with the first in flight, the other two fail here.
    if (writing) {
      outbox.push_back(std::move(waiting.front()));
      waiting.pop_front();
    }
    for (auto& item : waiting) item.done(fail(closed_error()));
  }

  void enqueue(Outgoing item) {
    if (closed_because) return item.done(fail(closed_error()));
    outbox.push_back(std::move(item));
    if (!writing) write_next();
  }

  void write_next() {
    if (outbox.empty() || closed_because) return;
    writing = true;
    write_timer.expires_after(options.send_limit);
    write_timer.async_wait([this](beast::error_code ec) {
      if (!ec) drop("a send made no progress within " + describe(options.send_limit));
    });
    ws.async_write(net::buffer(outbox.front().message), [this](beast::error_code ec, std::size_t) {
      write_timer.cancel();
      // The message leaves the outbox before drop or done can close the connection, because
      // fail_waiting_sends takes whatever is left there as waiting.
      writing = false;
      Outgoing sent = std::move(outbox.front());
      outbox.pop_front();
      if (ec) {
        // Built before drop sets closed_because: this send tells the socket's own error unless the
        // connection was closed already, while the waiting ones get drop's reason.
        Error err = closed_because ? closed_error() : transport_error("websocket send: ", ec);
        drop("send failed: " + ec.message());
        return sent.done(fail(std::move(err)));
      }
      sent.done({});
      write_next();
    });
  }

  // Reads frame by frame, so that a message past the limit costs only
  // itself: its bytes past the head are dropped as they come.
  void keep_reading() {
    ws.async_read_some(read_buffer, kReadChunk, [this](beast::error_code ec, std::size_t) {
      if (ec) {
        Error err = closed_because ? closed_error() : transport_error("websocket read: ", ec);
        // Called before drop, so that on_end hears the read error itself; the end_reading inside
        // drop then does nothing.
        end_reading(std::move(err));
        drop("read failed: " + ec.message());
        return;
      }
      // A message of exactly the limit is kept. Once oversized is set, the rest of the message
      // lands here too, though the buffer is small again.
      if (oversized || read_buffer.size() > options.max_message_bytes) drop_read_bytes();
      if (ws.is_message_done()) finish_message();
      keep_reading();
    });
  }

  // Keeps the head once, then only counts. With a limit of 10 bytes and steps of 8, 8 and 4, the
  // second step brings the buffer to 16 and sets the head; the third adds 4, for a size of 20.
  void drop_read_bytes() {
    if (!oversized) {
      oversized = OversizedMessage{.head = {}, .size = 0, .limit = options.max_message_bytes};
      auto head = beast::buffers_to_string(read_buffer.data());
      head.resize(std::min(head.size(), kOversizedHeadBytes));
      oversized->head = std::move(head);
    }
    oversized->size += read_buffer.size();
    read_buffer.clear();
  }

  void finish_message() {
    if (oversized) {
      on_oversized(std::move(*oversized));
      oversized.reset();
    } else {
      on_message(beast::buffers_to_string(read_buffer.data()));
      read_buffer.clear();
    }
    // One huge message should not pin its memory for the connection's life.
    if (read_buffer.capacity() > kKeptReadCapacity) read_buffer.shrink_to_fit();
  }

  // Only the first cause is told.
  void end_reading(const Error& why) {
    // Without on_end, start has not run yet: reading_ended stays false so that a later start can
    // still report the close.
    if (reading_ended || !on_end) return;
    reading_ended = true;
    on_end(why);
  }

  void start_reading(OnMessage message_sink, OnOversized oversized_sink, OnEnd end_sink) {
    on_message = std::move(message_sink);
    on_oversized = std::move(oversized_sink);
    on_end = std::move(end_sink);
    if (closed_because) return end_reading(closed_error());
    // Set before the first read, since Beast calls it from within reads.
    ws.control_callback([this](websocket::frame_type kind, beast::string_view) { on_control_frame(kind); });
    keep_reading();
    schedule_ping();
  }

  // With the defaults, a ping goes out 20 seconds after start and its pong has 10 more to arrive;
  // a pong at 21 seconds sets the next ping for 41.
  void schedule_ping() {
    ping_timer.expires_after(options.ping_interval);
    ping_timer.async_wait([this](beast::error_code ec) {
      if (!ec) ping();
    });
  }

  void ping() {
    awaiting_pong = true;
    pong_timer.expires_after(options.pong_wait);
    pong_timer.async_wait([this](beast::error_code ec) {
      // cancel does not undo an expiry already queued when the pong came; awaiting_pong catches
      // that case.
      if (!ec && awaiting_pong) drop("no pong within " + describe(options.pong_wait));
    });
    ws.async_ping({}, [this](beast::error_code ec) {
      if (ec) drop("ping failed: " + ec.message());
    });
  }

  void on_control_frame(websocket::frame_type kind) {
    // A pong nobody waits for is ignored, or it would push the next ping further away.
    if (kind != websocket::frame_type::pong || !awaiting_pong) return;
    awaiting_pong = false;
    pong_timer.cancel();
    schedule_ping();
  }

  // Runs on the io thread; reply is set exactly once, when every step is over.
  void start_handshake(const Endpoint& endpoint, websocket::response_type& response, std::promise<Status>& reply) {
    handshaking = true;
    handshake_timer.expires_after(options.handshake_limit);
    handshake_timer.async_wait([this](beast::error_code ec) {
      if (!ec && handshaking) drop("no handshake within " + describe(options.handshake_limit));
    });
    // The handlers hold references to locals of handshake, which stays blocked until reply is set,
    // so each path through them has to reach finish_handshake.
    resolver.async_resolve(endpoint.host, endpoint.port, [&, this](beast::error_code ec, tcp::resolver::results_type found) {
      if (ec) return finish_handshake(reply, fail(transport_error("resolving " + endpoint.host + ": ", ec)));
      net::async_connect(ws.next_layer(), found, [&, this](beast::error_code ec, const tcp::endpoint&) {
        if (ec) return finish_handshake(reply, fail(transport_error("connecting to " + endpoint.host_header + ": ", ec)));
        ws.next_layer().set_option(tcp::no_delay(true), ec);
        ws.set_option(websocket::stream_base::decorator([headers = options.headers](websocket::request_type& request) {
          // set replaces a field of the same name, so of two headers with one name the last wins.
          for (const auto& [name, value] : headers) request.set(name, value);
        }));
        ws.async_handshake(response, endpoint.host_header, endpoint.target, [&, this](beast::error_code ec) {
          if (ec == websocket::error::upgrade_declined) {
            const int status = static_cast<int>(response.result_int());
            return finish_handshake(reply, fail(Error::of<HandshakeDeclined>(
                                               fmt::format("websocket handshake declined with HTTP status {}", status), status)));
          }
          if (ec) return finish_handshake(reply, fail(transport_error("websocket handshake: ", ec)));
          finish_handshake(reply, {});
        });
      });
    });
  }

  void finish_handshake(std::promise<Status>& reply, Status outcome) {
    handshaking = false;
    handshake_timer.cancel();
    // A close can come after the last step succeeded but before its handler ran; the close wins.
    if (outcome && closed_because) outcome = fail(closed_error());
    if (!outcome) {
      // The aborted step's own error would say only that it was canceled, so the reason for the
      // close is told instead.
      if (closed_because) outcome = fail(transport_error("websocket handshake: " + *closed_because));
      return reply.set_value(std::move(outcome));
    }
    // The limit is ours, per message (keep_reading); Beast's would close.
    ws.read_message_max(0);
    ws.auto_fragment(false);
    reply.set_value({});
  }

  // Blocks the caller while the io thread runs the steps. Canceling the context does not end the
  // wait directly: it posts a drop, the pending step fails, and its handler sets reply.
  Status handshake(const Context& ctx, const Endpoint& endpoint) {
    if (auto err = ctx.err()) return fail(Error::wrap("websocket handshake", *err));
    websocket::response_type response;
    std::promise<Status> reply;
    auto outcome = reply.get_future();
    net::post(io, [&] { start_handshake(endpoint, response, reply); });
    auto on_cancel = ctx.on_done([this] {
      net::post(io, [this] {
        if (handshaking) drop("handshake canceled");
      });
    });
    Status status = outcome.get();
    on_cancel.reset();
    if (!status) {
      // An ended context is reported as such rather than as the close it caused.
      if (auto err = ctx.err()) return fail(Error::wrap("websocket handshake", *err));
    }
    return status;
  }
};

WebSocketTransport::WebSocketTransport(WebSocketOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Closing first makes the pending operations end; only then can io.run() return without the guard
// and the join finish.
WebSocketTransport::~WebSocketTransport() {
  (void)close();
  impl_->work.reset();
  impl_->thread.join();
}

Result<std::unique_ptr<WebSocketTransport>> WebSocketTransport::Dial(const Context& ctx, std::string_view url,
                                                                    WebSocketOptions options) {
  Endpoint endpoint = TRY(parse_endpoint(url));
  // make_unique cannot reach the private constructor. If the handshake fails, the transport is
  // destroyed on the way out, which closes the socket and joins the thread.
  std::unique_ptr<WebSocketTransport> transport(new WebSocketTransport(std::move(options)));
  TRY(transport->impl_->handshake(ctx, endpoint));
  return transport;
}

void WebSocketTransport::send(std::string message, SendDone done) {
  net::post(impl_->io, [this, item = Impl::Outgoing{std::move(message), std::move(done)}]() mutable {
    impl_->enqueue(std::move(item));
  });
}

void WebSocketTransport::start(OnMessage on_message, OnOversized on_oversized, OnEnd on_end) {
  net::post(impl_->io, [this, on_message = std::move(on_message), on_oversized = std::move(on_oversized),
                        on_end = std::move(on_end)]() mutable {
    impl_->start_reading(std::move(on_message), std::move(on_oversized), std::move(on_end));
  });
}

Status WebSocketTransport::close() {
  // Waiting on the io thread for a task posted to that same thread would never end, so a callback
  // closes directly.
  if (impl_->on_io_thread()) return impl_->close_now("closed by the client");
  std::promise<Status> reply;
  auto outcome = reply.get_future();
  net::post(impl_->io, [&] { reply.set_value(impl_->close_now("closed by the client")); });
  return outcome.get();
}

}  // namespace ovrin::devtools
