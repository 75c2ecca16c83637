/*
 * Serves HTTP on a loopback port from handlers a test adds, or else from files under a root
 * folder, and counts each path asked for. The server's handler and the serving thread point into a
 * State on the heap, so moving a FixtureServer hands over the pointer and leaves the running
 * thread undisturbed. Request threads and the test share the routes and counts under one mutex.
 * Stop shuts the server down before it joins, because the thread ends only when Serve returns.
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

std::string_view contentTypeFor(const std::filesystem::path& file) {
  static const std::map<std::string, std::string_view, std::less<>> kTypes = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},             {".txt", "text/plain; charset=utf-8"},
  };
  auto found = kTypes.find(file.extension().string());
  // The lookup is exact, so "A.PNG" goes out as application/octet-stream, not image/png.
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

// "/a.html?x=1" gives "/a.html"; without a '?' find returns npos and substr keeps the whole
// target.
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// The file a request path names under root; none if it would leave root.
std::optional<std::filesystem::path> fileUnder(const std::filesystem::path& root, std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  std::filesystem::path relative(path.substr(1));
  // "//etc/hosts" leaves "/etc/hosts" here, and joining an absolute path with / would discard
  // root.
  if (relative.is_absolute()) return std::nullopt;
  for (const auto& part : relative) {
    // Whole components are compared: "/a..b" passes, while "/a/../b" is refused although it would
    // stay under root.
    if (part == "..") return std::nullopt;
  }
  return root / relative;
}

}  // namespace

// The server's handler captures this, so a State must stay at one address for life.
struct FixtureServer::State {
  explicit State(std::filesystem::path rootDir)
      : root(std::move(rootDir)), server([this](const Context&, const HTTPRequest& request) { return Respond(request); }) {}

  HTTPResponse Respond(const HTTPRequest& request);
  HTTPResponse ServeFile(std::string_view path) const;

  const std::filesystem::path root;
  mutable std::mutex mutex;
  std::map<std::string, RouteHandler, std::less<>> routes;
  std::map<std::string, int, std::less<>> counts;
  net::HTTPServer server;
  int port = 0;
  std::jthread thread;  // serves; last, so it ends before the rest goes
};

HTTPResponse FixtureServer::State::Respond(const HTTPRequest& request) {
  std::string_view path = pathOf(request.target);
  RouteHandler handler;
  {
    // The handler is copied under the lock but runs outside it, so a slow one holds up no other
    // request and one that calls AddRoute or RequestCount doesn't deadlock.
    std::lock_guard lock(mutex);
    ++counts[std::string(path)];
    if (auto found = routes.find(path); found != routes.end()) handler = found->second;
  }
  auto answer = handler ? handler(request) : ServeFile(path);
  if (answer.contentType.empty()) answer.contentType = "text/plain";
  return answer;
}

HTTPResponse FixtureServer::State::ServeFile(std::string_view path) const {
  auto file = fileUnder(root, path);
  std::error_code ec;
  // A folder is no regular file, so "/" answers 404; the error_code overload keeps a failed lookup
  // from throwing.
  if (!file || !std::filesystem::is_regular_file(*file, ec)) return {.status = 404, .body = "not found"};
  auto content = platform::readFile(*file);
  if (!content) return {.status = 500, .body = content.error().Message()};
  return {.contentType = std::string(contentTypeFor(*file)), .body = std::move(*content)};
}

std::filesystem::path fixturesDir() { return OVRIN_FIXTURES_DIR; }

std::string fixtureText(const std::filesystem::path& relative) {
  auto text = platform::readFile(fixturesDir() / relative);
  // EXPECT lets the test run on after a failure, hence the empty string returned below.
  EXPECT_TRUE(text) << text.error().Message();
  return text.value_or("");
}

Result<FixtureServer> FixtureServer::Start(const std::filesystem::path& root) {
  auto state = std::make_unique<State>(root);
  // Port 0 lets the system pick a free port, which is read back before the listener moves into the
  // thread.
  auto listener = net::TCPListener::Open("127.0.0.1", 0);
  if (!listener) return fail(Error::Wrap("fixture server", listener.error()));
  state->port = listener->Port();
  state->thread = std::jthread([server = &state->server, l = std::move(*listener)]() mutable { (void)server->Serve(std::move(l)); });
  return FixtureServer(std::move(state));
}

FixtureServer::FixtureServer(std::unique_ptr<State> state) : state_(std::move(state)) {}
FixtureServer::FixtureServer(FixtureServer&& other) noexcept = default;

FixtureServer& FixtureServer::operator=(FixtureServer&& other) noexcept {
  if (this != &other) {
    // The old server must end while its State still exists; the self-check keeps a self-move from
    // stopping it.
    Stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

FixtureServer::~FixtureServer() { Stop(); }

int FixtureServer::Port() const { return state_->port; }

std::string FixtureServer::URL(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", Port(), path);
}

void FixtureServer::AddRoute(std::string path, RouteHandler handler) {
  std::lock_guard lock(state_->mutex);
  // A second handler for a path replaces the first. Lookups use the path without its query, so a
  // key containing '?' is never matched.
  state_->routes[std::move(path)] = std::move(handler);
}

int FixtureServer::RequestCount(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  auto found = state_->counts.find(path);
  return found == state_->counts.end() ? 0 : found->second;
}

void FixtureServer::Stop() {
  // The state is null after a move and the thread no longer joinable after a first Stop, so
  // repeated calls and the destructor do nothing more.
  if (!state_ || !state_->thread.joinable()) return;
  // Pages keep connections open; they are closed, not waited for.
  auto [ctx, cancel] = withTimeout(Context::Background(), std::chrono::seconds(2));
  (void)state_->server.Shutdown(ctx);
  state_->thread.join();
}

}  // namespace ovrin::test
