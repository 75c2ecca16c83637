/*
 * Checks the Chromium and HTTP server fixtures from the outside, with plain Boost.Beast clients
 * over real sockets. Each client step is a coroutine handed to BoundedIO, which drives it on its
 * one io_context and returns the result or throws. A socket made on that context can go through
 * several runs, which is how the server test connects, exchanges requests and then watches for the
 * close on a single connection. Declare the BoundedIO before such a socket, so that the context is
 * destroyed last.
 */
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/chromium_fixture.h"
#include "support/fixture_server.h"
#include "support/strays.h"

namespace ovrin::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Runs client coroutines one at a time, each bounded so a silent peer fails
// the test instead of hanging it. Sockets may outlive a single run.
class BoundedIO {
 public:
  template <class T>
  T Run(asio::awaitable<T> op) {
    // Spawning only queues the coroutine; nothing moves until run_for below. The future also
    // carries an exception thrown inside it, which get() rethrows into the test.
    auto result = asio::co_spawn(io_, std::move(op), asio::use_future);
    // A context that ran out of work stays stopped, and without the restart a second Run would
    // return at once with nothing done.
    io_.restart();
    io_.run_for(30s);
    // run_for returns as soon as no work is left, so this zero wait only asks whether the
    // coroutine finished or the 30 seconds ran out.
    if (result.wait_for(0s) != std::future_status::ready) throw std::runtime_error("no answer within 30 s");
    return result.get();
  }

  asio::io_context& Context() { return io_; }

 private:
  asio::io_context io_;
};

// Braces refuse to narrow an int to the 16-bit port, hence the cast.
tcp::endpoint local(int port) { return {asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}; }

// Returns the first message that arrives, whatever it is, so it suits a connection on which the
// browser speaks only when asked. The strings are taken by value so that they live in the
// coroutine across its suspensions.
asio::awaitable<std::string> askBrowser(int port, std::string wsPath, std::string message) {
  beast::websocket::stream<tcp::socket> ws(co_await asio::this_coro::executor);
  co_await ws.next_layer().async_connect(local(port), asio::use_awaitable);
  co_await ws.async_handshake(fmt::format("127.0.0.1:{}", port), wsPath, asio::use_awaitable);
  co_await ws.async_write(asio::buffer(message), asio::use_awaitable);
  beast::flat_buffer buffer;
  co_await ws.async_read(buffer, asio::use_awaitable);
  co_return beast::buffers_to_string(buffer.data());
}

asio::awaitable<void> connect(tcp::socket& socket, int port) {
  co_await socket.async_connect(local(port), asio::use_awaitable);
}

// Sends the requests one after another over the same connection.
asio::awaitable<std::vector<Response>> exchange(tcp::socket& socket, std::vector<Request> requests) {
  // Shared by all the reads, because one read may pull in bytes that belong to the next response.
  beast::flat_buffer buffer;
  std::vector<Response> responses;
  for (auto& request : requests) {
    // Sets Content-Length from the body, which tells the server where a body such as "ping" ends.
    request.prepare_payload();
    co_await http::async_write(socket, request, asio::use_awaitable);
    co_await http::async_read(socket, buffer, responses.emplace_back(), asio::use_awaitable);
  }
  co_return responses;
}

asio::awaitable<beast::error_code> readError(tcp::socket& socket) {
  beast::flat_buffer buffer;
  Response response;
  // as_tuple hands the error back as a value instead of throwing, so a closed connection is a
  // result the test can check, while a peer that stays silent still makes Run throw.
  auto [ec, size] = co_await http::async_read(socket, buffer, response, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

Request request(http::verb method, std::string target, std::string body = "") {
  // 11 means HTTP/1.1, where a connection stays open between requests unless one side says
  // otherwise.
  Request out(method, target, 11);
  out.set(http::field::host, "127.0.0.1");
  out.body() = std::move(body);
  return out;
}

using ChromiumSmokeTest = ChromiumTest;

TEST_F(ChromiumSmokeTest, BrowserAnswersOverItsAnnouncedWebSocket) {
  // Chromium writes its port and browser WebSocket path to this file in the profile folder.
  auto announced = platform::readFile(chromium().ProfileDir() / "DevToolsActivePort");
  ASSERT_TRUE(announced);
  EXPECT_THAT(*announced, HasSubstr(chromium().BrowserWSPath()));

  BoundedIO io;
  auto reply =
      io.Run(askBrowser(chromium().Port(), chromium().BrowserWSPath(), R"({"id":1,"method":"Browser.getVersion"})"));
  auto answer = boost::json::parse(reply).as_object();
  EXPECT_EQ(answer.at("id"), 1);
  EXPECT_THAT(std::string(answer.at("result").at("product").as_string()), HasSubstr("Chrome"));
}

// The fixture's teardown is its destructor, which runs however a test ends.
TEST(ChromiumFixtureTest, LeavesNoProcessAndNoFolderBehind) {
  std::filesystem::path profile;
  {
    auto chromium = Chromium::Start();
    ASSERT_TRUE(chromium) << chromium.error().Message();
    profile = chromium->ProfileDir();
    ASSERT_TRUE(std::filesystem::exists(profile));
    // Shows that the search does find the running browser by its profile path; otherwise the empty
    // result after the scope would prove nothing.
    ASSERT_FALSE(processesMentioning(profile.string()).empty());
  }
  EXPECT_FALSE(std::filesystem::exists(profile));
  EXPECT_THAT(processesMentioning(profile.string()), ::testing::IsEmpty());
}

TEST(FixtureServerTest, ServesFilesAndRoutesOverOneConnectionAndCountsRequests) {
  auto server = FixtureServer::Start();
  ASSERT_TRUE(server) << server.error().Message();
  server->AddRoute("/api/echo", [](const HTTPRequest& request) {
    return HTTPResponse{.status = 201,
                        .contentType = "application/json",
                        .body = fmt::format(R"({{"method":"{}","target":"{}","body":"{}"}})", request.method,
                                            request.target, request.body),
                        .headers = {{"X-Fixture", "yes"}}};
  });
  // A handler that throws must cost its own request a 500 and nothing more.
  server->AddRoute("/api/broken", [](const HTTPRequest&) -> HTTPResponse { throw std::runtime_error("broken"); });
  EXPECT_EQ(server->URL("/hello.html"), fmt::format("http://127.0.0.1:{}/hello.html", server->Port()));

  BoundedIO io;
  tcp::socket socket(io.Context());
  io.Run(connect(socket, server->Port()));
  // The checks below go by position in this list, so a request added in the middle shifts their
  // indexes.
  auto responses = io.Run(exchange(socket, {
                                               request(http::verb::get, "/hello.html"),
                                               request(http::verb::post, "/api/echo?x=1", "ping"),
                                               request(http::verb::get, "/api/echo"),
                                               request(http::verb::get, "/missing.html"),
                                               request(http::verb::get, "/../CMakeLists.txt"),
                                               request(http::verb::get, "//etc/passwd"),
                                               request(http::verb::get, "/api/broken"),
                                           }));

  ASSERT_EQ(responses.size(), 7u);
  EXPECT_EQ(responses[0].result(), http::status::ok);
  EXPECT_THAT(std::string(responses[0][http::field::content_type]), HasSubstr("text/html"));
  EXPECT_THAT(responses[0].body(), HasSubstr("Hello from the fixtures"));
  EXPECT_EQ(responses[1].result(), http::status::created);
  EXPECT_EQ(responses[1]["X-Fixture"], "yes");
  // Comparing parsed values leaves key order and spacing out of it. The target still has its
  // query, though the route was registered without one.
  EXPECT_EQ(boost::json::parse(responses[1].body()),
            boost::json::parse(R"({"method":"POST","target":"/api/echo?x=1","body":"ping"})"));
  EXPECT_EQ(responses[3].result(), http::status::not_found);
  // Beast sends a target exactly as written, so the server itself sees "/../" and "//". Both must
  // look like any missing file.
  EXPECT_EQ(responses[4].result(), http::status::not_found);
  EXPECT_EQ(responses[5].result(), http::status::not_found);
  EXPECT_EQ(responses[6].result(), http::status::internal_server_error);

  EXPECT_EQ(server->RequestCount("/hello.html"), 1);
  // The POST to /api/echo?x=1 and the GET of /api/echo count under one path, which makes 2.
  EXPECT_EQ(server->RequestCount("/api/echo"), 2);
  EXPECT_EQ(server->RequestCount("/never-asked"), 0);

  // The connection is still open (keep-alive); stopping must close it.
  server->Stop();
  // No request is outstanding, so this read can end only through the connection itself; any error
  // passes.
  EXPECT_TRUE(io.Run(readError(socket)));
}

}  // namespace
}  // namespace ovrin::test
