/*
 * Serves files from a root folder, and handlers that a test registers, over a loopback HTTP
 * listener on a background thread. A request goes to State::respond, which counts its path and
 * then runs the registered handler or falls back to serve_file. The serving side and the test's
 * own calls share the routes and the counts, so one mutex guards both. State lives behind a
 * pointer because the thread and the server's callback hold its address, which must survive a move
 * of the FixtureServer. The server has to be shut down before its State goes, so the destructor
 * and move assignment both call stop().
 */
#include "support/fixture_server.h"

#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/files.h"

namespace ovrin::test {
namespace {

std::string_view content_type_for(const std::filesystem::path& file) {
  static const std::map<std::string, std::string_view, std::less<>> types = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},             {".txt", "text/plain; charset=utf-8"},
  };
  // The match is exact and case-sensitive: "a.html" is text/html, while "a.HTML" falls through to
  // application/octet-stream.
  auto found = types.find(file.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

// The file a request path names under root; none if it would leave root.
std::optional<std::filesystem::path> file_under(const std::filesystem::path& root, std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  std::filesystem::path relative(path.substr(1));
  // A second slash survives the removal of the first: "//etc/x" leaves "/etc/x", and joining an
  // absolute path to root would drop root altogether.
  if (relative.is_absolute()) return std::nullopt;
  // Whole components are compared, so "a..b" passes, while "a/../b" is refused even though it
  // would end up under root.
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  return root / relative;
}

}  // namespace

struct FixtureServer::State {
  explicit State(std::filesystem::path root_dir)
      : root(std::move(root_dir)), server([this](const Context&, const HttpRequest& request) { return respond(request); }) {}

  HttpResponse respond(const HttpRequest& request);
  HttpResponse serve_file(std::string_view path) const;

  const std::filesystem::path root;
  mutable std::mutex mutex;
  std::map<std::string, RouteHandler, std::less<>> routes;
  std::map<std::string, int, std::less<>> counts;
  net::HttpServer server;
  int port = 0;
  std::jthread thread;  // serves; last, so it ends before the rest goes
};

HttpResponse FixtureServer::State::respond(const HttpRequest& request) {
  std::string_view path = path_of(request.target);
  RouteHandler handler;
  {
    std::lock_guard lock(mutex);
    // Counted before the answer is made, so a test that has seen the reply also finds it counted;
    // requests that end in 404 count too.
    ++counts[std::string(path)];
    // The handler is copied out and run after the lock is released, so it may call add_route or
    // request_count itself, and a slow one does not hold up other requests.
    if (auto found = routes.find(path); found != routes.end()) handler = found->second;
  }
  auto answer = handler ? handler(request) : serve_file(path);
  if (answer.content_type.empty()) answer.content_type = "text/plain";
  return answer;
}

HttpResponse FixtureServer::State::serve_file(std::string_view path) const {
  auto file = file_under(root, path);
  std::error_code ec;
  // The error_code overload turns a missing file into false instead of an exception. A folder is
  // not a regular file either, so "/" gives 404 unless a route answers it.
  if (!file || !std::filesystem::is_regular_file(*file, ec)) return {.status = 404, .body = "not found"};
  auto content = platform::read_file(*file);
  if (!content) return {.status = 500, .body = content.error().message()};
  return {.content_type = std::string(content_type_for(*file)), .body = std::move(*content)};
}

std::filesystem::path fixtures_dir() { return OVRIN_FIXTURES_DIR; }

std::string fixture_text(const std::filesystem::path& relative) {
  auto text = platform::read_file(fixtures_dir() / relative);
  EXPECT_TRUE(text) << text.error().message();
  return text.value_or("");
}

Result<FixtureServer> FixtureServer::start(const std::filesystem::path& root) {
  auto state = std::make_unique<State>(root);
  auto listener = net::TcpListener::open("127.0.0.1", 0);
  if (!listener) return fail(Error::wrap("fixture server", listener.error()));
  state->port = listener->port();
  state->thread = std::jthread([server = &state->server, l = std::move(*listener)]() mutable { (void)server->serve(std::move(l)); });
  return FixtureServer(std::move(state));
}

FixtureServer::FixtureServer(std::unique_ptr<State> state) : state_(std::move(state)) {}
FixtureServer::FixtureServer(FixtureServer&& other) noexcept = default;

FixtureServer& FixtureServer::operator=(FixtureServer&& other) noexcept {
  if (this != &other) {
    // The old server must be told to end first: dropping its State would join a thread still
    // inside serve().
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
  // A moved-from server has no state, and a stopped one has no joinable thread, so repeated calls
  // do nothing.
  if (!state_ || !state_->thread.joinable()) return;
  // Pages keep connections open; they are closed, not waited for.
  auto [ctx, cancel] = with_timeout(Context::background(), std::chrono::seconds(2));
  (void)state_->server.shutdown(ctx);
  state_->thread.join();
}

}  // namespace ovrin::test
