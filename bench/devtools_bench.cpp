// The DevTools client's cost over the wire it rides on: round trips against a
// bare Beast WebSocket loop sending the same bytes, calls per second from 8
// callers, and receiving plus parsing a large accessibility tree, split into
// the browser's time and ours. Starts its own headless Chromium.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "bench_support.h"
#include "devtools/browser.h"
#include "devtools/page_navigation.h"
#include "devtools/websocket_transport.h"
#include "devtools/wire.h"
#include "support/chromium_fixture.h"
#include "support/fixture_server.h"

namespace ovrin {

using bench::median;
using bench::orExit;
using bench::percentile;
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kRoundTrips = 2000;
constexpr int kCallers = 8;
// Per caller, so the throughput part makes 8 * 1000 = 8,000 calls in all.
constexpr int kCallsPerCaller = 1000;
constexpr int kTreeRuns = 15;
constexpr int kInteractiveElements = 3000;

// Microseconds of each run of a and b, taken in turns so that both see the
// same load on a shared machine.
std::pair<std::vector<double>, std::vector<double>> interleaved(int runs, const std::function<void()>& a,
                                                                const std::function<void()>& b) {
  std::vector<double> aSamples, bSamples;
  for (int i = 0; i < runs; ++i) {
    aSamples.push_back(bench::elapsedUs(a));
    bSamples.push_back(bench::elapsedUs(b));
  }
  return {aSamples, bSamples};
}

// The floor: a synchronous Beast WebSocket that writes a request and reads
// until the reply with its id, parsing nothing.
class BareSocket {
 public:
  // ws_ is built on io_, so io_ has to stay declared before it: members are constructed in
  // declaration order and destroyed in reverse.
  BareSocket(int port, const std::string& path) : ws_(io_) {
    tcp::resolver resolver(io_);
    asio::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    // Turns off Nagle's algorithm, which could hold back a small request and add that delay to the
    // floor.
    ws_.next_layer().set_option(tcp::no_delay(true));
    ws_.handshake(fmt::format("127.0.0.1:{}", port), path);
    // A whole accessibility tree arrives as one message; a read fails once a message exceeds this
    // limit, here 64 MiB.
    ws_.read_message_max(64 * 1024 * 1024);
    // Sends each request as a single frame instead of letting Beast split it.
    ws_.auto_fragment(false);
    ws_.text(true);
  }

  // The reply's text. Events on the way are skipped by looking for the id
  // prefix Chrome writes first.
  std::string Ask(const std::string& request, long id) {
    ws_.write(asio::buffer(request));
    auto prefix = fmt::format(R"({{"id":{},)", id);
    for (;;) {
      buffer_.clear();
      ws_.read(buffer_);
      auto text = beast::buffers_to_string(buffer_.data());
      if (text.starts_with(prefix)) return text;
    }
  }

 private:
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
};

std::string interactivePage() {
  std::string html = "<!doctype html><html><head><title>Many controls</title></head><body>";
  for (int i = 0; i < kInteractiveElements; ++i) {
    switch (i % 3) {
      case 0: html += fmt::format("<button id=b{0}>Button number {0}</button>", i); break;
      case 1: html += fmt::format("<a href='#l{0}'>Link number {0}</a>", i); break;
      default: html += fmt::format("<label>Field {0} <input name=f{0} value='value {0}'></label>", i); break;
    }
    if (i % 10 == 9) html += "<br>";
  }
  return html + "</body></html>";
}

void run() {
  auto chromium = orExit(test::Chromium::Start(), "starting chromium");
  auto server = orExit(test::FixtureServer::Start(), "starting the fixture server");
  server.AddRoute("/many.html", [](const test::HTTPRequest&) {
    return test::HTTPResponse{.contentType = "text/html", .body = interactivePage()};
  });
  const auto run = withTimeout(Context::Background(), 10min);
  const auto& ctx = run.ctx;
  auto url = fmt::format("ws://127.0.0.1:{}{}", chromium.Port(), chromium.BrowserWSPath());
  auto browser = orExit(devtools::Browser::Connect(ctx,
                                                    orExit(devtools::WebSocketTransport::Dial(ctx, url), "dialing")),
                         "connecting");
  BareSocket bare(chromium.Port(), chromium.BrowserWSPath());
  long bareID = 0;

  // Round trip of Browser.getVersion: the same request bytes both ways.
  auto version = [&](long id) { return devtools::encodeRequest(id, "", "Browser.getVersion", {}); };
  auto bareVersion = [&] {
    ++bareID;
    bare.Ask(version(bareID), bareID);
  };
  auto ourVersion = [&] { orExit(browser->Call(ctx, "Browser.getVersion"), "getVersion"); };
  interleaved(200, ourVersion, bareVersion);
  auto [ours, floor] = interleaved(kRoundTrips, ourVersion, bareVersion);
  std::printf("Browser.getVersion round trip, median of %d:\n", kRoundTrips);
  std::printf("  bare Beast loop   %8.1f us\n", median(floor));
  std::printf("  devtools client   %8.1f us   ratio %.2f\n", median(ours), median(ours) / median(floor));

  // Throughput with concurrent callers on one connection.
  auto start = Clock::now();
  {
    std::vector<std::jthread> callers;
    for (int c = 0; c < kCallers; ++c) {
      callers.emplace_back([&] {
        for (int i = 0; i < kCallsPerCaller; ++i) orExit(browser->Call(ctx, "Browser.getVersion"), "getVersion");
      });
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double concurrentRate = kCallers * kCallsPerCaller / seconds;
  double floorRate = 1e6 / median(floor);
  std::printf("Calls per second, %d callers: %.0f (one bare caller: %.0f, ratio %.2f)\n", kCallers, concurrentRate,
              floorRate, concurrentRate / floorRate);

  // The accessibility tree of a page with many controls.
  auto page = orExit(browser->CreatePage(ctx, server.URL("/many.html")), "opening the page").WithContext(ctx);
  orExit(page.Navigation().WaitLoad(), "loading the page");
  ++bareID;
  auto attached = bare.Ask(devtools::encodeRequest(bareID, "", "Target.attachToTarget",
                                                    {{"targetId", page.TargetID()}, {"flatten", true}}),
                           bareID);
  std::string bareSession(boost::json::parse(attached).at("result").at("sessionId").as_string());
  std::string reply;
  auto [tree_ours, tree_floor] = interleaved(
      kTreeRuns, [&] { orExit(page.Call("Accessibility.getFullAXTree"), "AX tree"); },
      [&] {
        ++bareID;
        reply = bare.Ask(devtools::encodeRequest(bareID, bareSession, "Accessibility.getFullAXTree", {}), bareID);
      });
  std::vector<double> parse;
  for (int i = 0; i < kTreeRuns; ++i) parse.push_back(bench::elapsedUs([&] { orExit(devtools::parseMessage(reply), "parsing"); }));
  auto nodes = orExit(devtools::parseMessage(reply), "parsing").body.at("nodes").as_array().size();
  double chrome = median(tree_floor), client = median(tree_ours), parsing = median(parse);
  std::printf("Accessibility.getFullAXTree, %d controls, %zu nodes, %.2f MB, median of %d:\n", kInteractiveElements,
              nodes, static_cast<double>(reply.size()) / 1e6, kTreeRuns);
  std::printf("  browser and wire (bare Beast)  %8.2f ms\n", chrome / 1000);
  std::printf("  devtools client, whole call    %8.2f ms   ratio %.2f\n", client / 1000, client / chrome);
  std::printf("  ours: client minus bare        %8.2f ms   share %.1f%%\n", (client - chrome) / 1000,
              100 * (client - chrome) / client);
  std::printf("  of which parsing alone         %8.2f ms   %.0f MB/s\n", parsing / 1000,
              static_cast<double>(reply.size()) / parsing);
}

}  // namespace
}  // namespace ovrin

int main() {
  ovrin::run();
  // Reached only when every step succeeded, since or_exit ends the process with status 1.
  return 0;
}
