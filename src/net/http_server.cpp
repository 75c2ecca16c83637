#include "net/http_server.h"

#include <array>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "base/log.h"
#include "base/task_group.h"
#include "platform/socket_peek.h"

namespace ovrin::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The request as its head tells it, before the body.
HttpRequest head_of(const http::request<http::string_body>& message, std::string head) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) request.headers.emplace_back(field.name_string(), field.value());
  request.head = std::move(head);
  return request;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Status, content type and headers of response on message.
template <class Body>
void fill_head(http::response<Body>& message, const HttpResponse& response) {
  message.result(static_cast<http::status>(response.status));
  message.version(11);
  if (!response.content_type.empty()) message.set(http::field::content_type, response.content_type);
  for (const auto& [name, value] : response.headers) message.set(name, value);
}

// A streamed response's head; the serializer refers to the message beside it.
struct StreamHead {
  explicit StreamHead(http::response<http::empty_body> m) : message(std::move(m)), serializer(message) {}
  http::response<http::empty_body> message;
  http::response_serializer<http::empty_body> serializer;
};

// What the request's thread of a streamed response waits for: the write in
// flight, done on the I/O thread, or the end of its context.
struct StreamSignals {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<beast::error_code> written;
  bool ctx_ended = false;

  void write_done(beast::error_code ec) {
    std::lock_guard lock(mu);
    written = ec;
    cv.notify_all();
  }
  void end() {
    std::lock_guard lock(mu);
    ctx_ended = true;
    cv.notify_all();
  }
};

using WriteDone = std::function<void(beast::error_code)>;

}  // namespace

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::string_view> HttpRequest::exact_header(std::string_view name) const {
  constexpr std::string_view kLineEnd = "\r\n";
  // After the request line, a field per line up to the empty one; the parser
  // has checked the form already.
  auto first_end = head.find(kLineEnd);
  if (first_end == std::string::npos) return std::nullopt;
  auto rest = std::string_view(head).substr(first_end + kLineEnd.size());
  for (auto end = rest.find(kLineEnd); end != std::string_view::npos && end > 0; end = rest.find(kLineEnd)) {
    auto line = rest.substr(0, end);
    auto colon = line.find(':');
    if (colon != std::string_view::npos && !is_blank(line.front()) && iequals(line.substr(0, colon), name)) {
      auto value = colon + 1;
      while (value < line.size() && is_blank(line[value])) ++value;
      // A line that begins with a blank continues the field.
      while (end + kLineEnd.size() < rest.size() && is_blank(rest[end + kLineEnd.size()])) {
        end = rest.find(kLineEnd, end + kLineEnd.size());
        if (end == std::string_view::npos) return std::nullopt;
      }
      return rest.substr(value, end - value);
    }
    rest.remove_prefix(end + kLineEnd.size());
  }
  return std::nullopt;
}

HttpResponse HttpResponse::text(int status, std::string body) {
  return HttpResponse{.status = status, .content_type = "text/plain; charset=utf-8", .body = std::move(body)};
}

HttpResponse HttpResponse::json(int status, std::string body) {
  return HttpResponse{.status = status, .content_type = "application/json", .body = std::move(body)};
}

// ---- listener ----

Result<TcpListener> TcpListener::open(std::string_view host, std::uint16_t port) {
  boost::system::error_code ec;
  auto ip = asio::ip::make_address(std::string(host), ec);
  if (ec) return fail(fmt::format("listen tcp {}:{}: {}", host, port, ec.message()));
  asio::io_context ioc;
  tcp::acceptor acceptor(ioc);
  tcp::endpoint endpoint(ip, port);
  auto listen_error = [&] { return fail(fmt::format("listen tcp {}:{}: {}", host, port, ec.message())); };
  if (acceptor.open(endpoint.protocol(), ec)) return listen_error();
  if (acceptor.set_option(asio::socket_base::reuse_address(true), ec)) return listen_error();
  if (acceptor.bind(endpoint, ec)) return listen_error();
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec)) return listen_error();
  auto bound = acceptor.local_endpoint(ec);
  if (ec) return listen_error();
  return TcpListener(acceptor.release(), std::string(host), bound.port());
}

std::string TcpListener::address() const {
  if (host_.find(':') != std::string::npos) return fmt::format("[{}]:{}", host_, port_);
  return fmt::format("{}:{}", host_, port_);
}

int TcpListener::release() { return fd_.release(); }

// ---- server ----

class Session;

struct HttpServer::Impl {
  HttpHandler handler;
  HttpLimits limits;
  HttpHeadCheck check;
  asio::io_context ioc;
  std::optional<tcp::acceptor> acceptor;
  CancelableContext root = with_cancel(Context::background());
  CancelableContext streams = with_cancel(root.ctx);  // ended as shutdown begins
  std::vector<std::weak_ptr<Session>> sessions;  // I/O thread only

  std::mutex mu;
  std::condition_variable requests_done;
  std::size_t active_requests = 0;
  bool stopping = false;  // no new connections, no keep-alive
  bool serving = false;

  TaskGroup workers;  // last: joined before the I/O context goes

  Impl(HttpHandler h, HttpLimits l, HttpHeadCheck c) : handler(std::move(h)), limits(l), check(std::move(c)) {}

  void accept();
  void on_accept(tcp::socket socket);
  std::optional<HttpResponse> run_check(const HttpRequest& head);
  HttpResponse run_handler(const Context& ctx, const HttpRequest& request);
  bool run_stream(const HttpStreamBody& body, const Context& ctx, HttpStream& out);
  void request_started() {
    std::lock_guard lock(mu);
    ++active_requests;
  }
  void request_finished() {
    std::lock_guard lock(mu);
    --active_requests;
    requests_done.notify_all();
  }
  bool is_stopping() {
    std::lock_guard lock(mu);
    return stopping;
  }
  void close_sessions(bool idle_only);
  bool evict_one();
};

// How readily a connection gives its place up to a new one, most readily
// first: one that was refused, one that has not sent a whole request head
// yet, one kept alive between requests; one with a request under way never.
enum class Standing { refused, fresh, kept_alive, engaged };

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpServer::Impl* server) : stream_(std::move(socket)), server_(server) {}

  // A new connection: its request head is due at once.
  void start() {
    stand(Standing::fresh);
    read_head();
  }

  bool busy() const { return busy_; }
  Standing standing() const { return standing_; }
  Clock::time_point standing_since() const { return standing_since_; }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

 private:
  // A kept-alive connection may idle until the next request's first byte;
  // from then on its head is due.
  void await_next_request() {
    stand(Standing::kept_alive);
    if (buffer_.size() > 0) return read_head();  // pipelined
    stream_.expires_after(server_->limits.read_timeout);
    stream_.async_read_some(buffer_.prepare(kFirstRead), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->close();
      self->buffer_.commit(n);
      self->read_head();
    });
  }

  void stand(Standing standing) {
    standing_ = standing;
    standing_since_ = Clock::now();
  }

  void read_head() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->limits.max_header));
    parser_->body_limit(server_->limits.max_body);
    head_.clear();
    stream_.expires_after(server_->limits.head_timeout);
    parse_head();
  }

  // Feeds the parser what has arrived and reads more until the head is
  // whole, keeping the head's bytes as they came.
  void parse_head() {
    while (buffer_.size() > 0) {
      beast::error_code ec;
      auto used = parser_->put(buffer_.data(), ec);
      head_.append(static_cast<const char*>(buffer_.data().data()), used);
      buffer_.consume(used);
      if (ec == http::error::body_limit) return refuse(HttpResponse::text(413, "request body too large\n"));
      if (ec == http::error::header_limit) return refuse(HttpResponse::text(431, "request header fields too large\n"));
      if (ec && ec != http::error::need_more) return close();
      if (parser_->is_header_done()) return on_head();
      if (ec || used == 0) break;
    }
    stream_.async_read_some(buffer_.prepare(kRead), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->close();
      self->buffer_.commit(n);
      self->parse_head();
    });
  }

  // Nothing of the body is read before the check has let the request on, so
  // a peer the check refuses holds no place while it sends it.
  void on_head() {
    auto head = head_of(parser_->get(), std::move(head_));
    if (auto refusal = server_->run_check(head)) return refuse(std::move(*refusal));
    stand(Standing::engaged);
    request_ = std::move(head);
    stream_.expires_after(server_->limits.read_timeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->on_read(ec);
    });
  }

  void on_read(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuse(HttpResponse::text(413, "request body too large\n"));
    if (ec) return close();
    auto message = parser_->release();
    bool keep_alive = message.keep_alive();
    bool head_only = message.method() == http::verb::head;
    request_.body = std::move(message.body());
    busy_ = true;
    ++requests_;
    stream_.expires_never();
    server_->request_started();
    auto [request_ctx, hung_up] = with_cancel(server_->root.ctx);
    watch_for_hangup(std::move(hung_up));
    server_->workers.spawn([self = shared_from_this(), ctx = std::move(request_ctx), request = std::move(request_),
                            keep_alive, head_only]() mutable {
      auto response = self->server_->run_handler(ctx, request);
      if (response.stream) return self->stream(std::move(response));
      asio::post(self->stream_.get_executor(), [self, response = std::move(response), keep_alive, head_only]() mutable {
        self->write(std::move(response), keep_alive, true, head_only);
      });
    });
  }

  // The answer, then the close; the peer may still be sending what was
  // refused: that is read and dropped for a while after answering (see
  // linger), with no renewal however it trickles.
  void refuse(HttpResponse response) {
    stand(Standing::refused);
    bool head_only = parser_->is_header_done() && parser_->get().method() == http::verb::head;
    write(std::move(response), false, false, head_only);
  }

  void linger_then_close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(server_->limits.linger);
    drop_until_closed();
  }

  void drop_until_closed() {
    auto scratch = std::make_shared<std::array<char, 16384>>();
    stream_.async_read_some(asio::buffer(*scratch), [self = shared_from_this(), scratch](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->drop_until_closed();
    });
  }

  friend class StreamWriter;

  // I/O thread: the head of a streamed response, then a watch on the peer
  // that ends the stream's context once the peer closes or fails.
  void write_stream_head(std::shared_ptr<StreamHead> head, CancelFunc peer_gone, WriteDone done) {
    watch_peer(std::move(peer_gone));
    stream_.expires_after(server_->limits.write_timeout);
    http::async_write_header(stream_, head->serializer,
                             [head, done = track_stream_write(std::move(done))](beast::error_code ec, std::size_t) { done(ec); });
  }

  // Nothing is read while a handler runs, so a peer that hangs up would go
  // unnoticed until the answer is written: a readiness wait notices it and
  // ends the request's context, and with it the work done for the request.
  // Data instead is a pipelined request, left in the socket for later.
  void watch_for_hangup(CancelFunc hung_up) {
    auto on_ready = [self = shared_from_this(), hung_up, request = requests_](beast::error_code ec) {
      if (ec == asio::error::operation_aborted || request != self->requests_ || !self->busy_) return;
      if (ec) return hung_up();
      switch (platform::peek_socket(self->stream_.socket().native_handle())) {
        case platform::SocketPeek::ended: return hung_up();
        case platform::SocketPeek::nothing: return self->watch_for_hangup(hung_up);
        case platform::SocketPeek::data: return;
      }
    };
    stream_.socket().async_wait(tcp::socket::wait_read, std::move(on_ready));
  }

  // Whatever the peer sends meanwhile is dropped: the connection closes after
  // the stream.
  void watch_peer(CancelFunc peer_gone) {
    auto scratch = std::make_shared<std::array<char, 4096>>();
    auto on_read = [self = shared_from_this(), scratch, peer_gone](beast::error_code ec, std::size_t) {
      if (ec) return peer_gone();
      self->watch_peer(peer_gone);
    };
    stream_.socket().async_read_some(asio::buffer(*scratch), std::move(on_read));
  }

  void write_chunk(std::shared_ptr<std::string> data, WriteDone done) {
    stream_.expires_after(server_->limits.write_timeout);
    asio::async_write(stream_, http::make_chunk(asio::buffer(*data)),
                      [data, done = track_stream_write(std::move(done))](beast::error_code ec, std::size_t) { done(ec); });
  }

  // Every write of a streamed response: a failed one breaks the stream, and
  // an end asked for meanwhile follows it.
  WriteDone track_stream_write(WriteDone done) {
    stream_writing_ = true;
    return [self = shared_from_this(), done = std::move(done)](beast::error_code ec) {
      self->stream_writing_ = false;
      if (ec) self->stream_broken_ = true;
      done(ec);
      if (self->stream_end_) self->end_stream(*self->stream_end_);
    };
  }

  // head_only: the answer to a HEAD request, whose Content-Length is that of
  // the body a GET would get.
  void write(HttpResponse response, bool keep_alive, bool counted, bool head_only = false) {
    if (head_only) {
      auto message = std::make_shared<http::response<http::empty_body>>();
      fill_head(*message, response);
      message->content_length(response.body.size());
      return send(std::move(message), keep_alive, counted);
    }
    auto message = std::make_shared<http::response<http::string_body>>();
    fill_head(*message, response);
    message->body() = std::move(response.body);
    message->prepare_payload();
    send(std::move(message), keep_alive, counted);
  }

  template <class Body>
  void send(std::shared_ptr<http::response<Body>> message, bool keep_alive, bool counted) {
    message->keep_alive(keep_alive && !server_->is_stopping());
    stream_.expires_after(server_->limits.write_timeout);
    http::async_write(stream_, *message, [self = shared_from_this(), message, counted](beast::error_code ec, std::size_t) {
      self->busy_ = false;
      if (counted) self->server_->request_finished();
      if (!ec && self->standing_ == Standing::refused) return self->linger_then_close();
      if (ec || !message->keep_alive()) return self->close();
      self->await_next_request();
    });
  }

  void stream(HttpResponse response);
  void end_stream(bool whole);

  beast::tcp_stream stream_;
  static constexpr std::size_t kFirstRead = 4096;
  static constexpr std::size_t kRead = 16384;

  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string head_;      // the head's bytes so far
  HttpRequest request_;   // its head checked, its body being read
  HttpServer::Impl* server_;  // outlives every session: sessions live in its I/O context
  bool busy_ = false;  // a request being handled or answered
  Standing standing_ = Standing::fresh;
  Clock::time_point standing_since_;
  std::uint64_t requests_ = 0;  // requests read so far: a hang-up watch belongs to one
  bool stream_writing_ = false;
  bool stream_broken_ = false;
  std::optional<bool> stream_end_;  // asked for; whether the body was produced whole
};

// Writes a streamed body from the request's thread: each write runs on the
// I/O thread while the request's thread waits for it, or for ctx.
class StreamWriter final : public HttpStream {
 public:
  // ctx's end is watched once for the writer's life. The callback is dropped
  // with no lock held: it may be running on the thread that ends ctx, waiting
  // for the lock.
  StreamWriter(std::shared_ptr<Session> session, Context ctx)
      : session_(std::move(session)),
        ctx_(std::move(ctx)),
        ended_(ctx_.on_done([signals = signals_] { signals->end(); })) {}

  Status write_head(std::shared_ptr<StreamHead> head, CancelFunc peer_gone) {
    return await([head = std::move(head), peer_gone = std::move(peer_gone)](Session& session, WriteDone done) {
      session.write_stream_head(head, peer_gone, std::move(done));
    });
  }

  Status write(std::string_view chunk) override {
    // An empty chunk would end the body.
    if (chunk.empty()) return failure_ ? fail(*failure_) : Status{};
    auto data = std::make_shared<std::string>(chunk);
    return await([data](Session& session, WriteDone done) { session.write_chunk(data, std::move(done)); });
  }

 private:
  // Only one write is ever in flight: after one is abandoned, every write
  // fails.
  Status await(std::function<void(Session&, WriteDone)> start) {
    if (failure_) return fail(*failure_);
    if (auto ended = ctx_.err()) return record(Error::wrap("http stream", *ended));
    {
      std::lock_guard lock(signals_->mu);
      signals_->written.reset();
    }
    asio::post(session_->stream_.get_executor(), [session = session_, signals = signals_, start = std::move(start)] {
      start(*session, [signals](beast::error_code ec) { signals->write_done(ec); });
    });
    std::optional<beast::error_code> written;
    {
      std::unique_lock lock(signals_->mu);
      signals_->cv.wait(lock, [&] { return signals_->written || signals_->ctx_ended; });
      written = signals_->written;
    }
    if (!written) return record(Error::wrap("http stream", *ctx_.err()));
    if (*written) return record(Error(fmt::format("http stream: {}", written->message())));
    return {};
  }

  Status record(Error err) {
    failure_ = err;
    return fail(std::move(err));
  }

  std::shared_ptr<Session> session_;
  Context ctx_;
  std::shared_ptr<StreamSignals> signals_ = std::make_shared<StreamSignals>();
  ContextCallback ended_;  // after what it signals
  std::optional<Error> failure_;
};

// The request's thread: the head, then the body as the handler produces it,
// then the end of the response.
void Session::stream(HttpResponse response) {
  auto [ctx, cancel] = with_cancel(server_->streams.ctx);
  http::response<http::empty_body> message;
  fill_head(message, response);
  message.chunked(true);
  message.keep_alive(false);
  StreamWriter out(shared_from_this(), ctx);
  bool whole = true;
  if (out.write_head(std::make_shared<StreamHead>(std::move(message)), cancel)) {
    whole = server_->run_stream(response.stream, ctx, out);
  }
  asio::post(stream_.get_executor(), [self = shared_from_this(), whole] { self->end_stream(whole); });
}

// I/O thread: the last chunk when every piece went out, else just the close.
void Session::end_stream(bool whole) {
  stream_end_ = whole;
  if (stream_writing_) {
    // The writer stopped waiting for this write when its context ended: the
    // write is cut short unless it is done already, and its completion
    // comes back here.
    beast::error_code ec;
    stream_.socket().cancel(ec);
    return;
  }
  auto finish = [self = shared_from_this()] {
    self->busy_ = false;
    self->server_->request_finished();
    self->close();
  };
  if (!whole || stream_broken_) return finish();
  stream_.expires_after(server_->limits.write_timeout);
  asio::async_write(stream_, http::make_chunk_last(), [finish](beast::error_code, std::size_t) { finish(); });
}

void HttpServer::Impl::accept() {
  acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: try again shortly rather than spin.
      log_line(fmt::format("http: accept: {}", ec.message()));
      auto timer = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(100));
      timer->async_wait([this, timer](beast::error_code) { accept(); });
      return;
    }
    on_accept(std::move(socket));
    accept();
  });
}

void HttpServer::Impl::on_accept(tcp::socket socket) {
  std::erase_if(sessions, [](const auto& s) { return s.expired(); });
  if (is_stopping() || (sessions.size() >= limits.max_connections && !evict_one())) {
    beast::error_code ec;
    socket.close(ec);
    return;
  }
  auto session = std::make_shared<Session>(std::move(socket), this);
  sessions.push_back(session);
  session->start();
}

// Idle, slow or refused peers cannot hold every place: the one readiest to
// go gives its place up (see Standing), and of those the longest standing.
bool HttpServer::Impl::evict_one() {
  auto chosen_at = sessions.end();
  std::shared_ptr<Session> chosen;
  auto before = [](const Session& a, const Session& b) {
    return std::pair(a.standing(), a.standing_since()) < std::pair(b.standing(), b.standing_since());
  };
  for (auto it = sessions.begin(); it != sessions.end(); ++it) {
    auto session = it->lock();
    if (!session || session->standing() == Standing::engaged) continue;
    if (!chosen || before(*session, *chosen)) {
      chosen = std::move(session);
      chosen_at = it;
    }
  }
  if (!chosen) return false;
  chosen->close();
  sessions.erase(chosen_at);
  return true;
}

std::optional<HttpResponse> HttpServer::Impl::run_check(const HttpRequest& head) {
  if (!check) return std::nullopt;
  try {
    return check(head);
  } catch (const std::exception& e) {
    log_line(fmt::format("http: request check failed: {}", e.what()));
    return HttpResponse::text(500, "internal server error\n");
  }
}

HttpResponse HttpServer::Impl::run_handler(const Context& ctx, const HttpRequest& request) {
  try {
    return handler(ctx, request);
  } catch (const std::exception& e) {
    log_line(fmt::format("http: handler failed: {}", e.what()));
    return HttpResponse::text(500, "internal server error\n");
  }
}

bool HttpServer::Impl::run_stream(const HttpStreamBody& body, const Context& ctx, HttpStream& out) {
  try {
    body(ctx, out);
    return true;
  } catch (const std::exception& e) {
    log_line(fmt::format("http: stream failed: {}", e.what()));
    return false;
  }
}

void HttpServer::Impl::close_sessions(bool idle_only) {
  for (auto& weak : sessions) {
    if (auto session = weak.lock(); session && (!idle_only || !session->busy())) session->close();
  }
}

HttpServer::HttpServer(HttpHandler handler, HttpLimits limits, HttpHeadCheck check)
    : impl_(std::make_unique<Impl>(std::move(handler), limits, std::move(check))) {}

HttpServer::~HttpServer() {
  impl_->root.cancel();
  impl_->workers.wait();
}

Status HttpServer::serve(TcpListener listener) {
  bool v6 = listener.address().starts_with("[");
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopping) return {};
    impl_->serving = true;
  }
  boost::system::error_code ec;
  impl_->acceptor.emplace(impl_->ioc);
  impl_->acceptor->assign(v6 ? tcp::v6() : tcp::v4(), listener.release(), ec);
  if (ec) return fail(fmt::format("serving: {}", ec.message()));
  impl_->accept();
  // Requests being handled have no I/O pending; without the guard the loop
  // would end under them once shutdown closes the listener.
  auto keep_running = asio::make_work_guard(impl_->ioc);
  impl_->ioc.run();
  return {};
}

Status HttpServer::shutdown(const Context& ctx) {
  bool serving;
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopping) return {};
    impl_->stopping = true;
    serving = impl_->serving;
  }
  if (!serving) return {};
  asio::post(impl_->ioc, [impl = impl_.get()] {
    beast::error_code ec;
    impl->acceptor->close(ec);
    impl->close_sessions(true);
  });
  // A stream has no natural end to wait for.
  impl_->streams.cancel();
  Status drained;
  {
    std::unique_lock lock(impl_->mu);
    drained = ctx.wait(lock, impl_->requests_done, [&] { return impl_->active_requests == 0; });
  }
  impl_->root.cancel();
  asio::post(impl_->ioc, [impl = impl_.get()] {
    impl->close_sessions(false);
    impl->ioc.stop();
  });
  impl_->workers.wait();
  return drained;
}

}  // namespace ovrin::net
