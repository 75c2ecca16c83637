/*
 * Sends HTTP/1.1 requests to a loopback port in two ways. httpCall chains connect, write and read
 * on a local io_context and returns the whole reply. StreamingReply keeps its connection, parser
 * and unread body in a State on the heap and runs one operation at a time, so a test can look at a
 * response while the server is still sending it. Both use asynchronous operations even though the
 * caller blocks, because a tcp_stream's expiry doesn't apply to synchronous ones.
 */
#include "support/http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "base/quote.h"

namespace ovrin::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::optional<std::string> HTTPReply::Header(std::string_view name) const {
  // Names match whatever their case, and the first of several equal ones wins.
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

Result<HTTPReply> httpCall(int port, const HTTPCall& call, std::chrono::seconds timeout) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  http::request<http::string_body> request(http::string_to_verb(call.method), call.target, 11);
  request.set(http::field::host, fmt::format("127.0.0.1:{}", port));
  // set replaces a field of the same name, so a Host in call.headers overrides the default above,
  // and of a repeated name the last value is sent.
  for (const auto& [name, value] : call.headers) request.set(name, value);
  request.body() = call.body;
  // Derives Content-Length from the body, so it has to follow the body's assignment.
  request.prepare_payload();

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Lifts Beast's default limit for response bodies; one over 64 MiB fails the call.
  parser.body_limit(64 * 1024 * 1024);
  parser.skip(request.method() == http::verb::head);  // its Content-Length is the GET's body
  beast::error_code failure;
  auto failWith = [&](beast::error_code ec) {
    if (ec && !failure) failure = ec;
  };
  // Set once for the whole chain, so connect, write and read share this one timeout.
  stream.expires_after(timeout);
  stream.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
                       [&](beast::error_code ec) {
                         if (ec) return failWith(ec);
                         // Each step starts in the handler of the one before it, so a failure
                         // starts nothing further and the io_context runs out of work.
                         http::async_write(stream, request, [&](beast::error_code ec, std::size_t) {
                           if (ec) return failWith(ec);
                           http::async_read(stream, buffer, parser, [&](beast::error_code ec, std::size_t) { failWith(ec); });
                         });
                       });
  // Returns once no operation is pending, so no handler outlives the locals it refers to.
  ioc.run();
  if (failure) return fail(fmt::format("http {} {}: {}", call.method, call.target, failure.message()));

  auto& message = parser.get();
  HTTPReply reply;
  reply.status = static_cast<int>(message.result_int());
  for (const auto& field : message) reply.headers.emplace_back(field.name_string(), field.value());
  reply.body = std::move(message.body());
  return reply;
}

struct StreamingReply::State {
  explicit State(std::chrono::seconds t) : timeout(t) {}

  // Runs one operation on the connection to its end, bounded by timeout.
  template <class Start>
  beast::error_code Run(Start start) {
    beast::error_code result;
    // The expiry starts anew for each operation: a stream may last far longer than timeout as long
    // as no single read does.
    stream.expires_after(timeout);
    start([&](beast::error_code ec, std::size_t = 0) { result = ec; });
    // The previous run left the context stopped; without restart, run would return at once and the
    // untouched result would pass for success.
    ioc.restart();
    ioc.run();
    return result;
  }

  // One read of whatever arrives; false once the body ended or the
  // connection closed.
  Result<bool> ReadMore() {
    if (parser.is_done() || closed) return false;
    auto ec = Run([&](auto done) { http::async_read_some(stream, buffer, parser, done); });
    // Taken before ec is examined, so bytes that came with the connection's end are kept. Clearing
    // the parser's body keeps the next read from adding them twice.
    body += parser.get().body();
    parser.get().body().clear();
    // A server that hangs up, even in the middle of a body, ends the stream and is no error;
    // Complete tells the two endings apart. A timeout is reported as a failure below.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::connection_reset) {
      closed = true;
      return false;
    }
    if (ec) return fail(fmt::format("reading a streamed reply: {}", ec.message()));
    return true;
  }

  std::chrono::seconds timeout;
  // Declared before the stream, which is built on it and must be destroyed first.
  asio::io_context ioc;
  beast::tcp_stream stream{ioc};
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  std::string body;  // read, not yet returned
  bool closed = false;
};

Result<StreamingReply> StreamingReply::Open(int port, const HTTPCall& call, std::chrono::seconds timeout) {
  auto state = std::make_unique<State>(timeout);
  http::request<http::string_body> request(http::string_to_verb(call.method), call.target, 11);
  request.set(http::field::host, fmt::format("127.0.0.1:{}", port));
  for (const auto& [name, value] : call.headers) request.set(name, value);
  request.body() = call.body;
  request.prepare_payload();
  // A stream may run on without a known size, so its total isn't capped.
  state->parser.body_limit(boost::none);

  auto failed = [&](std::string_view step, beast::error_code ec) {
    return fail(fmt::format("http {} {}: {}: {}", call.method, call.target, step, ec.message()));
  };
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
  if (auto ec = state->Run([&](auto done) { state->stream.async_connect(endpoint, done); })) return failed("connect", ec);
  if (auto ec = state->Run([&](auto done) { http::async_write(state->stream, request, done); })) return failed("write", ec);
  // Stops after the head. Body bytes that arrived along with it wait in state->buffer, which
  // ReadMore must therefore go on using.
  if (auto ec = state->Run([&](auto done) { http::async_read_header(state->stream, state->buffer, state->parser, done); })) {
    return failed("read head", ec);
  }
  return StreamingReply(std::move(state));
}

StreamingReply::StreamingReply(std::unique_ptr<State> state) : state_(std::move(state)) {}
StreamingReply::StreamingReply(StreamingReply&& other) noexcept = default;
StreamingReply& StreamingReply::operator=(StreamingReply&& other) noexcept = default;
StreamingReply::~StreamingReply() = default;

int StreamingReply::Status() const { return static_cast<int>(state_->parser.get().result_int()); }

std::optional<std::string> StreamingReply::Header(std::string_view name) const {
  const auto& message = state_->parser.get();
  auto found = message.find(name);
  if (found == message.end()) return std::nullopt;
  return std::string(found->value());
}

Result<std::string> StreamingReply::ReadUntil(std::string_view text) {
  for (;;) {
    // Looks at what is already held before reading. With "ab\n\ncd" held and "\n\n" sought, at is
    // 2 and end is 4: "ab\n\n" is returned and "cd" stays.
    if (auto at = state_->body.find(text); at != std::string::npos) {
      auto end = at + text.size();
      auto taken = state_->body.substr(0, end);
      state_->body.erase(0, end);
      return taken;
    }
    // The body isn't cleared on this failure, so ReadToEnd can still return what did arrive.
    if (!TRY(state_->ReadMore())) return fail(fmt::format("the stream ended before {} arrived", quote(text)));
  }
}

Result<std::string> StreamingReply::ReadToEnd() {
  while (TRY(state_->ReadMore())) {
  }
  // Leaves the body empty, so a second call returns an empty string.
  return std::exchange(state_->body, {});
}

bool StreamingReply::Complete() const { return state_->parser.is_done(); }

void StreamingReply::Close() {
  beast::error_code ec;
  state_->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  state_->stream.close();
  // Later reads then report the end instead of failing on the closed socket; text already held can
  // still be returned.
  state_->closed = true;
}

}  // namespace ovrin::test
