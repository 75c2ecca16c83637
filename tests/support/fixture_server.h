#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "net/http_server.h"

namespace ovrin::test {

using net::HTTPHeaders;
using net::HTTPRequest;
// A route's answer; an empty content type is served as text/plain.
using net::HTTPResponse;

// Runs on a thread of its own for each request.
using RouteHandler = std::function<HTTPResponse(const HTTPRequest&)>;

// tests/fixtures in the source tree.
std::filesystem::path fixturesDir();
// The text of a file under tests/fixtures; a missing one fails the test.
std::string fixtureText(const std::filesystem::path& relative);

// An HTTP/1.1 server on 127.0.0.1 for pages under test: serves the files
// under a root folder, plus routes a test adds, and counts what was asked.
class FixtureServer {
 public:
  static Result<FixtureServer> Start(const std::filesystem::path& root = fixturesDir());

  FixtureServer(FixtureServer&& other) noexcept;
  FixtureServer& operator=(FixtureServer&& other) noexcept;
  ~FixtureServer();

  int Port() const;
  // "http://127.0.0.1:<port>" + path.
  std::string URL(std::string_view path) const;

  // Answers requests for path (query ignored) instead of a file.
  void AddRoute(std::string path, RouteHandler handler);
  // Requests received for path (query ignored), whatever their answer.
  int RequestCount(std::string_view path) const;

  // Closes the listener and every open connection, then joins the thread.
  void Stop();

 private:
  struct State;
  explicit FixtureServer(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace ovrin::test
