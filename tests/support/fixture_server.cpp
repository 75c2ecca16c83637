#include "support/fixture_server.h"

#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "platform/files.h"

namespace ovrin::test {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

std::string_view content_type_for(const std::filesystem::path& file) {
  static const std::map<std::string, std::string_view, std::less<>> types = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},             {".txt", "text/plain; charset=utf-8"},
  };
  auto found = types.find(file.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// The file a request path names under root; none if it would leave root.
std::optional<std::filesystem::path> file_under(const std::filesystem::path& root, std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  std::filesystem::path relative(path.substr(1));
  if (relative.is_absolute()) return std::nullopt;
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  return root / relative;
}

HttpRequest to_request(const Request& request) {
  HttpRequest out{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
  for (const auto& field : request) out.headers.emplace_back(field.name_string(), field.value());
  return out;
}

Response to_response(const HttpResponse& answer, const Request& request) {
  Response response(static_cast<http::status>(answer.status), request.version());
  response.set(http::field::content_type, answer.content_type);
  for (const auto& [name, value] : answer.headers) response.set(name, value);
  response.body() = answer.body;
  response.keep_alive(request.keep_alive());
  response.prepare_payload();
  return response;
}

class Connection;

// What a connection asks of the server.
class Responder {
 public:
  virtual Response respond(const Request& request) = 0;

 protected:
  ~Responder() = default;
};

}  // namespace

struct FixtureServer::State final : Responder {
  explicit State(std::filesystem::path root_dir) : root(std::move(root_dir)) {}

  Status listen();
  void accept();
  Response respond(const Request& request) override;
  HttpResponse serve_file(std::string_view path) const;
  void stop();

  const std::filesystem::path root;
  asio::io_context io;  // first, so everything using it goes before it
  tcp::acceptor acceptor{io};
  std::vector<std::weak_ptr<Connection>> connections;  // only touched on the io thread
  mutable std::mutex mutex;
  std::map<std::string, RouteHandler, std::less<>> routes;
  std::map<std::string, int, std::less<>> counts;
  int port = 0;
  std::thread thread;
};

namespace {

// One client connection: reads requests and writes answers until the client
// or the server closes it.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Responder& server) : socket_(std::move(socket)), server_(server) {}

  void read_next() {
    request_ = {};
    http::async_read(socket_, buffer_, request_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (!ec) self->answer();
    });
  }

  void close() {
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  void answer() {
    response_ = server_.respond(request_);
    http::async_write(socket_, response_, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return;
      if (self->response_.keep_alive()) {
        self->read_next();
      } else {
        self->close();
      }
    });
  }

  tcp::socket socket_;
  Responder& server_;
  boost::beast::flat_buffer buffer_;
  Request request_;
  Response response_;
};

}  // namespace

Status FixtureServer::State::listen() {
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
  error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(fmt::format("fixture server cannot listen: {}", ec.message()));
  port = acceptor.local_endpoint().port();
  return {};
}

void FixtureServer::State::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (!ec) {
      auto connection = std::make_shared<Connection>(std::move(socket), *this);
      std::erase_if(connections, [](const auto& weak) { return weak.expired(); });
      connections.push_back(connection);
      connection->read_next();
    }
    accept();
  });
}

Response FixtureServer::State::respond(const Request& request) {
  std::string_view path = path_of(request.target());
  RouteHandler handler;
  {
    std::lock_guard lock(mutex);
    ++counts[std::string(path)];
    if (auto found = routes.find(path); found != routes.end()) handler = found->second;
  }
  if (!handler) return to_response(serve_file(path), request);
  // A throwing handler fails its request, not the whole test program.
  try {
    return to_response(handler(to_request(request)), request);
  } catch (const std::exception& e) {
    return to_response({.status = 500, .body = e.what()}, request);
  }
}

HttpResponse FixtureServer::State::serve_file(std::string_view path) const {
  auto file = file_under(root, path);
  std::error_code ec;
  if (!file || !std::filesystem::is_regular_file(*file, ec)) return {.status = 404, .body = "not found"};
  auto content = platform::read_file(*file);
  if (!content) return {.status = 500, .body = content.error().message()};
  return {.content_type = std::string(content_type_for(*file)), .body = std::move(*content)};
}

void FixtureServer::State::stop() {
  if (!thread.joinable()) return;
  asio::post(io, [this] {
    error_code ignored;
    acceptor.close(ignored);
    for (const auto& weak : connections) {
      if (auto connection = weak.lock()) connection->close();
    }
    io.stop();
  });
  thread.join();
}

std::filesystem::path fixtures_dir() { return OVRIN_FIXTURES_DIR; }

Result<FixtureServer> FixtureServer::start(const std::filesystem::path& root) {
  auto state = std::make_unique<State>(root);
  TRY(state->listen());
  state->accept();
  state->thread = std::thread([io = &state->io] { io->run(); });
  return FixtureServer(std::move(state));
}

FixtureServer::FixtureServer(std::unique_ptr<State> state) : state_(std::move(state)) {}
FixtureServer::FixtureServer(FixtureServer&& other) noexcept = default;

FixtureServer& FixtureServer::operator=(FixtureServer&& other) noexcept {
  if (this != &other) {
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

FixtureServer::~FixtureServer() { stop(); }

int FixtureServer::port() const { return state_->port; }

std::string FixtureServer::url(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", port(), path);
}

void FixtureServer::add_route(std::string path, RouteHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->routes[std::move(path)] = std::move(handler);
}

int FixtureServer::request_count(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  auto found = state_->counts.find(path);
  return found == state_->counts.end() ? 0 : found->second;
}

void FixtureServer::stop() {
  if (state_) state_->stop();
}

}  // namespace ovrin::test
