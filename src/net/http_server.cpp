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
HTTPRequest headOf(const http::request<http::string_body>& message, std::string head) {
  HTTPRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) request.headers.emplace_back(field.name_string(), field.value());
  request.head = std::move(head);
  return request;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Status, content type and headers of response on message.
template <class Body>
void fillHead(http::response<Body>& message, const HTTPResponse& response) {
  message.result(static_cast<http::status>(response.status));
  message.version(11);
  if (!response.contentType.empty()) message.set(http::field::content_type, response.contentType);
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
  bool ctxEnded = false;

  void WriteDone(beast::error_code ec) {
    std::lock_guard lock(mu);
    written = ec;
    cv.notify_all();
  }
  void End() {
    std::lock_guard lock(mu);
    ctxEnded = true;
    cv.notify_all();
  }
};

using WriteDone = std::function<void(beast::error_code)>;

}  // namespace

std::optional<std::string_view> HTTPRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::string_view> HTTPRequest::ExactHeader(std::string_view name) const {
  constexpr std::string_view kLineEnd = "\r\n";
  // After the request line, a field per line up to the empty one; the parser
  // has checked the form already.
  auto firstEnd = head.find(kLineEnd);
  if (firstEnd == std::string::npos) return std::nullopt;
  auto rest = std::string_view(head).substr(firstEnd + kLineEnd.size());
  for (auto end = rest.find(kLineEnd); end != std::string_view::npos && end > 0; end = rest.find(kLineEnd)) {
    auto line = rest.substr(0, end);
    auto colon = line.find(':');
    if (colon != std::string_view::npos && !isBlank(line.front()) && iequals(line.substr(0, colon), name)) {
      auto value = colon + 1;
      while (value < line.size() && isBlank(line[value])) ++value;
      // A line that begins with a blank continues the field.
      while (end + kLineEnd.size() < rest.size() && isBlank(rest[end + kLineEnd.size()])) {
        end = rest.find(kLineEnd, end + kLineEnd.size());
        if (end == std::string_view::npos) return std::nullopt;
      }
      return rest.substr(value, end - value);
    }
    rest.remove_prefix(end + kLineEnd.size());
  }
  return std::nullopt;
}

HTTPResponse HTTPResponse::Text(int status, std::string body) {
  return HTTPResponse{.status = status, .contentType = "text/plain; charset=utf-8", .body = std::move(body)};
}

HTTPResponse HTTPResponse::JSON(int status, std::string body) {
  return HTTPResponse{.status = status, .contentType = "application/json", .body = std::move(body)};
}

// ---- listener ----

Result<TCPListener> TCPListener::Open(std::string_view host, std::uint16_t port) {
  boost::system::error_code ec;
  auto ip = asio::ip::make_address(std::string(host), ec);
  if (ec) return fail(fmt::format("listen tcp {}:{}: {}", host, port, ec.message()));
  asio::io_context ioc;
  tcp::acceptor acceptor(ioc);
  tcp::endpoint endpoint(ip, port);
  auto listenError = [&] { return fail(fmt::format("listen tcp {}:{}: {}", host, port, ec.message())); };
  if (acceptor.open(endpoint.protocol(), ec)) return listenError();
  if (acceptor.set_option(asio::socket_base::reuse_address(true), ec)) return listenError();
  if (acceptor.bind(endpoint, ec)) return listenError();
  if (acceptor.listen(asio::socket_base::max_listen_connections, ec)) return listenError();
  auto bound = acceptor.local_endpoint(ec);
  if (ec) return listenError();
  return TCPListener(acceptor.release(), std::string(host), bound.port());
}

std::string TCPListener::Address() const {
  if (host_.find(':') != std::string::npos) return fmt::format("[{}]:{}", host_, port_);
  return fmt::format("{}:{}", host_, port_);
}

int TCPListener::Release() { return fd_.Release(); }

// ---- server ----

class Session;

struct HTTPServer::Impl {
  HTTPHandler handler;
  HTTPLimits limits;
  HTTPHeadCheck check;
  asio::io_context ioc;
  std::optional<tcp::acceptor> acceptor;
  CancelableContext root = withCancel(Context::Background());
  CancelableContext streams = withCancel(root.ctx);  // ended as shutdown begins
  std::vector<std::weak_ptr<Session>> sessions;  // I/O thread only

  std::mutex mu;
  std::condition_variable requestsDone;
  std::size_t activeRequests = 0;
  bool stopping = false;  // no new connections, no keep-alive
  bool serving = false;

  TaskGroup workers;  // last: joined before the I/O context goes

  Impl(HTTPHandler h, HTTPLimits l, HTTPHeadCheck c) : handler(std::move(h)), limits(l), check(std::move(c)) {}

  void Accept();
  void OnAccept(tcp::socket socket);
  std::optional<HTTPResponse> RunCheck(const HTTPRequest& head);
  HTTPResponse RunHandler(const Context& ctx, const HTTPRequest& request);
  bool RunStream(const HTTPStreamBody& body, const Context& ctx, HTTPStream& out);
  void RequestStarted() {
    std::lock_guard lock(mu);
    ++activeRequests;
  }
  void RequestFinished() {
    std::lock_guard lock(mu);
    --activeRequests;
    requestsDone.notify_all();
  }
  bool IsStopping() {
    std::lock_guard lock(mu);
    return stopping;
  }
  void CloseSessions(bool idleOnly);
  bool EvictOne();
};

// How readily a connection gives its place up to a new one, most readily
// first: one that was refused, one that has not sent a whole request head
// yet, one kept alive between requests; one with a request under way never.
enum class Standing { Refused, Fresh, KeptAlive, Engaged };

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HTTPServer::Impl* server) : stream_(std::move(socket)), server_(server) {}

  // A new connection: its request head is due at once.
  void Start() {
    stand(Standing::Fresh);
    readHead();
  }

  bool Busy() const { return busy_; }
  Standing GetStanding() const { return standing_; }
  Clock::time_point StandingSince() const { return standingSince_; }

  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

 private:
  // A kept-alive connection may idle until the next request's first byte;
  // from then on its head is due.
  void awaitNextRequest() {
    stand(Standing::KeptAlive);
    if (buffer_.size() > 0) return readHead();  // pipelined
    stream_.expires_after(server_->limits.readTimeout);
    stream_.async_read_some(buffer_.prepare(kFirstRead), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->Close();
      self->buffer_.commit(n);
      self->readHead();
    });
  }

  void stand(Standing standing) {
    standing_ = standing;
    standingSince_ = Clock::now();
  }

  void readHead() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->limits.maxHeader));
    parser_->body_limit(server_->limits.maxBody);
    head_.clear();
    stream_.expires_after(server_->limits.headTimeout);
    parseHead();
  }

  // Feeds the parser what has arrived and reads more until the head is
  // whole, keeping the head's bytes as they came.
  void parseHead() {
    while (buffer_.size() > 0) {
      beast::error_code ec;
      auto used = parser_->put(buffer_.data(), ec);
      head_.append(static_cast<const char*>(buffer_.data().data()), used);
      buffer_.consume(used);
      if (ec == http::error::body_limit) return refuse(HTTPResponse::Text(413, "request body too large\n"));
      if (ec == http::error::header_limit) return refuse(HTTPResponse::Text(431, "request header fields too large\n"));
      if (ec && ec != http::error::need_more) return Close();
      if (parser_->is_header_done()) return onHead();
      if (ec || used == 0) break;
    }
    stream_.async_read_some(buffer_.prepare(kRead), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) return self->Close();
      self->buffer_.commit(n);
      self->parseHead();
    });
  }

  // Nothing of the body is read before the check has let the request on, so
  // a peer the check refuses holds no place while it sends it.
  void onHead() {
    auto head = headOf(parser_->get(), std::move(head_));
    if (auto refusal = server_->RunCheck(head)) return refuse(std::move(*refusal));
    stand(Standing::Engaged);
    request_ = std::move(head);
    stream_.expires_after(server_->limits.readTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->onRead(ec);
    });
  }

  void onRead(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuse(HTTPResponse::Text(413, "request body too large\n"));
    if (ec) return Close();
    auto message = parser_->release();
    bool keepAlive = message.keep_alive();
    bool headOnly = message.method() == http::verb::head;
    request_.body = std::move(message.body());
    busy_ = true;
    ++requests_;
    stream_.expires_never();
    server_->RequestStarted();
    auto [request_ctx, hungUp] = withCancel(server_->root.ctx);
    watchForHangup(std::move(hungUp));
    server_->workers.Spawn([self = shared_from_this(), ctx = std::move(request_ctx), request = std::move(request_),
                            keepAlive, headOnly]() mutable {
      auto response = self->server_->RunHandler(ctx, request);
      if (response.stream) return self->stream(std::move(response));
      asio::post(self->stream_.get_executor(), [self, response = std::move(response), keepAlive, headOnly]() mutable {
        self->write(std::move(response), keepAlive, true, headOnly);
      });
    });
  }

  // The answer, then the close; the peer may still be sending what was
  // refused: that is read and dropped for a while after answering (see
  // linger), with no renewal however it trickles.
  void refuse(HTTPResponse response) {
    stand(Standing::Refused);
    bool headOnly = parser_->is_header_done() && parser_->get().method() == http::verb::head;
    write(std::move(response), false, false, headOnly);
  }

  void lingerThenClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(server_->limits.linger);
    dropUntilClosed();
  }

  void dropUntilClosed() {
    auto scratch = std::make_shared<std::array<char, 16384>>();
    stream_.async_read_some(asio::buffer(*scratch), [self = shared_from_this(), scratch](beast::error_code ec, std::size_t) {
      if (ec) return self->Close();
      self->dropUntilClosed();
    });
  }

  friend class StreamWriter;

  // I/O thread: the head of a streamed response, then a watch on the peer
  // that ends the stream's context once the peer closes or fails.
  void writeStreamHead(std::shared_ptr<StreamHead> head, CancelFunc peerGone, WriteDone done) {
    watchPeer(std::move(peerGone));
    stream_.expires_after(server_->limits.writeTimeout);
    http::async_write_header(stream_, head->serializer,
                             [head, done = trackStreamWrite(std::move(done))](beast::error_code ec, std::size_t) { done(ec); });
  }

  // Nothing is read while a handler runs, so a peer that hangs up would go
  // unnoticed until the answer is written: a readiness wait notices it and
  // ends the request's context, and with it the work done for the request.
  // Data instead is a pipelined request, left in the socket for later.
  void watchForHangup(CancelFunc hungUp) {
    auto onReady = [self = shared_from_this(), hungUp, request = requests_](beast::error_code ec) {
      if (ec == asio::error::operation_aborted || request != self->requests_ || !self->busy_) return;
      if (ec) return hungUp();
      switch (platform::peekSocket(self->stream_.socket().native_handle())) {
        case platform::SocketPeek::Ended: return hungUp();
        case platform::SocketPeek::Nothing: return self->watchForHangup(hungUp);
        case platform::SocketPeek::Data: return;
      }
    };
    stream_.socket().async_wait(tcp::socket::wait_read, std::move(onReady));
  }

  // Whatever the peer sends meanwhile is dropped: the connection closes after
  // the stream.
  void watchPeer(CancelFunc peerGone) {
    auto scratch = std::make_shared<std::array<char, 4096>>();
    auto onRead = [self = shared_from_this(), scratch, peerGone](beast::error_code ec, std::size_t) {
      if (ec) return peerGone();
      self->watchPeer(peerGone);
    };
    stream_.socket().async_read_some(asio::buffer(*scratch), std::move(onRead));
  }

  void writeChunk(std::shared_ptr<std::string> data, WriteDone done) {
    stream_.expires_after(server_->limits.writeTimeout);
    asio::async_write(stream_, http::make_chunk(asio::buffer(*data)),
                      [data, done = trackStreamWrite(std::move(done))](beast::error_code ec, std::size_t) { done(ec); });
  }

  // Every write of a streamed response: a failed one breaks the stream, and
  // an end asked for meanwhile follows it.
  WriteDone trackStreamWrite(WriteDone done) {
    streamWriting_ = true;
    return [self = shared_from_this(), done = std::move(done)](beast::error_code ec) {
      self->streamWriting_ = false;
      if (ec) self->streamBroken_ = true;
      done(ec);
      if (self->streamEnd_) self->endStream(*self->streamEnd_);
    };
  }

  // headOnly: the answer to a HEAD request, whose Content-Length is that of
  // the body a GET would get.
  void write(HTTPResponse response, bool keepAlive, bool counted, bool headOnly = false) {
    if (headOnly) {
      auto message = std::make_shared<http::response<http::empty_body>>();
      fillHead(*message, response);
      message->content_length(response.body.size());
      return send(std::move(message), keepAlive, counted);
    }
    auto message = std::make_shared<http::response<http::string_body>>();
    fillHead(*message, response);
    message->body() = std::move(response.body);
    message->prepare_payload();
    send(std::move(message), keepAlive, counted);
  }

  template <class Body>
  void send(std::shared_ptr<http::response<Body>> message, bool keepAlive, bool counted) {
    message->keep_alive(keepAlive && !server_->IsStopping());
    stream_.expires_after(server_->limits.writeTimeout);
    http::async_write(stream_, *message, [self = shared_from_this(), message, counted](beast::error_code ec, std::size_t) {
      self->busy_ = false;
      if (counted) self->server_->RequestFinished();
      if (!ec && self->standing_ == Standing::Refused) return self->lingerThenClose();
      if (ec || !message->keep_alive()) return self->Close();
      self->awaitNextRequest();
    });
  }

  void stream(HTTPResponse response);
  void endStream(bool whole);

  beast::tcp_stream stream_;
  static constexpr std::size_t kFirstRead = 4096;
  static constexpr std::size_t kRead = 16384;

  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string head_;      // the head's bytes so far
  HTTPRequest request_;   // its head checked, its body being read
  HTTPServer::Impl* server_;  // outlives every session: sessions live in its I/O context
  bool busy_ = false;  // a request being handled or answered
  Standing standing_ = Standing::Fresh;
  Clock::time_point standingSince_;
  std::uint64_t requests_ = 0;  // requests read so far: a hang-up watch belongs to one
  bool streamWriting_ = false;
  bool streamBroken_ = false;
  std::optional<bool> streamEnd_;  // asked for; whether the body was produced whole
};

// Writes a streamed body from the request's thread: each write runs on the
// I/O thread while the request's thread waits for it, or for ctx.
class StreamWriter final : public HTTPStream {
 public:
  // ctx's end is watched once for the writer's life. The callback is dropped
  // with no lock held: it may be running on the thread that ends ctx, waiting
  // for the lock.
  StreamWriter(std::shared_ptr<Session> session, Context ctx)
      : session_(std::move(session)),
        ctx_(std::move(ctx)),
        ended_(ctx_.OnDone([signals = signals_] { signals->End(); })) {}

  Status WriteHead(std::shared_ptr<StreamHead> head, CancelFunc peerGone) {
    return await([head = std::move(head), peerGone = std::move(peerGone)](Session& session, WriteDone done) {
      session.writeStreamHead(head, peerGone, std::move(done));
    });
  }

  Status Write(std::string_view chunk) override {
    // An empty chunk would end the body.
    if (chunk.empty()) return failure_ ? fail(*failure_) : Status{};
    auto data = std::make_shared<std::string>(chunk);
    return await([data](Session& session, WriteDone done) { session.writeChunk(data, std::move(done)); });
  }

 private:
  // Only one write is ever in flight: after one is abandoned, every write
  // fails.
  Status await(std::function<void(Session&, WriteDone)> start) {
    if (failure_) return fail(*failure_);
    if (auto ended = ctx_.Err()) return record(Error::Wrap("http stream", *ended));
    {
      std::lock_guard lock(signals_->mu);
      signals_->written.reset();
    }
    asio::post(session_->stream_.get_executor(), [session = session_, signals = signals_, start = std::move(start)] {
      start(*session, [signals](beast::error_code ec) { signals->WriteDone(ec); });
    });
    std::optional<beast::error_code> written;
    {
      std::unique_lock lock(signals_->mu);
      signals_->cv.wait(lock, [&] { return signals_->written || signals_->ctxEnded; });
      written = signals_->written;
    }
    if (!written) return record(Error::Wrap("http stream", *ctx_.Err()));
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
void Session::stream(HTTPResponse response) {
  auto [ctx, cancel] = withCancel(server_->streams.ctx);
  http::response<http::empty_body> message;
  fillHead(message, response);
  message.chunked(true);
  message.keep_alive(false);
  StreamWriter out(shared_from_this(), ctx);
  bool whole = true;
  if (out.WriteHead(std::make_shared<StreamHead>(std::move(message)), cancel)) {
    whole = server_->RunStream(response.stream, ctx, out);
  }
  asio::post(stream_.get_executor(), [self = shared_from_this(), whole] { self->endStream(whole); });
}

// I/O thread: the last chunk when every piece went out, else just the close.
void Session::endStream(bool whole) {
  streamEnd_ = whole;
  if (streamWriting_) {
    // The writer stopped waiting for this write when its context ended: the
    // write is cut short unless it is done already, and its completion
    // comes back here.
    beast::error_code ec;
    stream_.socket().cancel(ec);
    return;
  }
  auto finish = [self = shared_from_this()] {
    self->busy_ = false;
    self->server_->RequestFinished();
    self->Close();
  };
  if (!whole || streamBroken_) return finish();
  stream_.expires_after(server_->limits.writeTimeout);
  asio::async_write(stream_, http::make_chunk_last(), [finish](beast::error_code, std::size_t) { finish(); });
}

void HTTPServer::Impl::Accept() {
  acceptor->async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors, most likely: try again shortly rather than spin.
      logLine(fmt::format("http: accept: {}", ec.message()));
      auto timer = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(100));
      timer->async_wait([this, timer](beast::error_code) { Accept(); });
      return;
    }
    OnAccept(std::move(socket));
    Accept();
  });
}

void HTTPServer::Impl::OnAccept(tcp::socket socket) {
  std::erase_if(sessions, [](const auto& s) { return s.expired(); });
  if (IsStopping() || (sessions.size() >= limits.maxConnections && !EvictOne())) {
    beast::error_code ec;
    socket.close(ec);
    return;
  }
  auto session = std::make_shared<Session>(std::move(socket), this);
  sessions.push_back(session);
  session->Start();
}

// Idle, slow or refused peers cannot hold every place: the one readiest to
// go gives its place up (see Standing), and of those the longest standing.
bool HTTPServer::Impl::EvictOne() {
  auto chosenAt = sessions.end();
  std::shared_ptr<Session> chosen;
  auto before = [](const Session& a, const Session& b) {
    return std::pair(a.GetStanding(), a.StandingSince()) < std::pair(b.GetStanding(), b.StandingSince());
  };
  for (auto it = sessions.begin(); it != sessions.end(); ++it) {
    auto session = it->lock();
    if (!session || session->GetStanding() == Standing::Engaged) continue;
    if (!chosen || before(*session, *chosen)) {
      chosen = std::move(session);
      chosenAt = it;
    }
  }
  if (!chosen) return false;
  chosen->Close();
  sessions.erase(chosenAt);
  return true;
}

std::optional<HTTPResponse> HTTPServer::Impl::RunCheck(const HTTPRequest& head) {
  if (!check) return std::nullopt;
  try {
    return check(head);
  } catch (const std::exception& e) {
    logLine(fmt::format("http: request check failed: {}", e.what()));
    return HTTPResponse::Text(500, "internal server error\n");
  }
}

HTTPResponse HTTPServer::Impl::RunHandler(const Context& ctx, const HTTPRequest& request) {
  try {
    return handler(ctx, request);
  } catch (const std::exception& e) {
    logLine(fmt::format("http: handler failed: {}", e.what()));
    return HTTPResponse::Text(500, "internal server error\n");
  }
}

bool HTTPServer::Impl::RunStream(const HTTPStreamBody& body, const Context& ctx, HTTPStream& out) {
  try {
    body(ctx, out);
    return true;
  } catch (const std::exception& e) {
    logLine(fmt::format("http: stream failed: {}", e.what()));
    return false;
  }
}

void HTTPServer::Impl::CloseSessions(bool idleOnly) {
  for (auto& weak : sessions) {
    if (auto session = weak.lock(); session && (!idleOnly || !session->Busy())) session->Close();
  }
}

HTTPServer::HTTPServer(HTTPHandler handler, HTTPLimits limits, HTTPHeadCheck check)
    : impl_(std::make_unique<Impl>(std::move(handler), limits, std::move(check))) {}

HTTPServer::~HTTPServer() {
  impl_->root.cancel();
  impl_->workers.Wait();
}

Status HTTPServer::Serve(TCPListener listener) {
  bool v6 = listener.Address().starts_with("[");
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopping) return {};
    impl_->serving = true;
  }
  boost::system::error_code ec;
  impl_->acceptor.emplace(impl_->ioc);
  impl_->acceptor->assign(v6 ? tcp::v6() : tcp::v4(), listener.Release(), ec);
  if (ec) return fail(fmt::format("serving: {}", ec.message()));
  impl_->Accept();
  // Requests being handled have no I/O pending; without the guard the loop
  // would end under them once shutdown closes the listener.
  auto keepRunning = asio::make_work_guard(impl_->ioc);
  impl_->ioc.run();
  return {};
}

Status HTTPServer::Shutdown(const Context& ctx) {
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
    impl->CloseSessions(true);
  });
  // A stream has no natural end to wait for.
  impl_->streams.cancel();
  Status drained;
  {
    std::unique_lock lock(impl_->mu);
    drained = ctx.Wait(lock, impl_->requestsDone, [&] { return impl_->activeRequests == 0; });
  }
  impl_->root.cancel();
  asio::post(impl_->ioc, [impl = impl_.get()] {
    impl->CloseSessions(false);
    impl->ioc.stop();
  });
  impl_->workers.Wait();
  return drained;
}

}  // namespace ovrin::net
