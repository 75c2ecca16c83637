// The program's own weight: time from launch to a tool server that accepts
// connections (no browser involved), and its resident memory when idle and
// with 20 attached tabs. Starts the real executable with a fresh home, and a
// headless Chromium of its own for the tabs.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "bench_support.h"
#include "platform/files.h"
#include "support/chromium_fixture.h"
#include "support/fixture_server.h"
#include "support/ovrin_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace ovrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Homes 0 to 9 serve the timed starts, and this count doubles as the number of the next free home,
// home10, which the tab measurement uses.
constexpr int kStarts = 10;
constexpr int kTabs = 20;

bool acceptsConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Each n must be new within dir so that no start finds files left by an earlier one. An empty
// config still creates an empty config.yml.
fs::path freshHome(const fs::path& dir, int n, const std::string& config) {
  auto home = dir / fmt::format("home{}", n);
  bench::orExit(platform::createDirs(home, fs::perms::owner_all), "creating a home");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the program is launched on this home.
  std::ofstream(home / "config.yml") << config;
  return home;
}

// A tool call over plain HTTP with the program's bearer token.
void callTool(const test::OvrinProcess& program, const std::string& arguments) {
  // The arguments go in as raw JSON without quoting or escaping, so they must already be a valid
  // JSON value.
  auto body = fmt::format(
      R"({{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{{"name":"ovrin-browser","arguments":{}}}}})",
      arguments);
  auto reply = bench::orExit(program.PostMCP(body), "calling the tool");
  // A tool can fail inside a reply with status 200, so the body is searched as well. The match is
  // textual and expects no space after the colon.
  if (reply.status != 200 || reply.body.find("\"isError\":true") != std::string::npos) {
    std::fprintf(stderr, "tool call failed: %d %s\n", reply.status, reply.body.c_str());
    std::exit(1);
  }
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto dir = bench::orExit(test::TempDir::Create("ovrin-startup"), "making a folder");

  std::vector<double> starts;
  for (int i = 0; i < kStarts; ++i) {
    auto home = freshHome(dir.Path(), i, "");
    // The clock starts after the home is made, which keeps the file work out of the figure.
    const auto launched = Clock::now();
    auto program = bench::orExit(test::OvrinProcess::Start(OVRIN_EXECUTABLE, home), "starting ovrin");
    if (!test::waitUntil([&] { return acceptsConnections(program.ToolPort()); }, 30s)) {
      std::fprintf(stderr, "the tool server never listened:\n%s\n", program.Log().c_str());
      return 1;
    }
    starts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - launched).count());
    // Each program but the last is ended before the next launch, so starts don't compete. The last
    // stays up for the idle memory reading, taken after two seconds of quiet.
    if (i + 1 < kStarts) (void)program.Terminate(20s);
    if (i + 1 == kStarts) {
      std::this_thread::sleep_for(2s);
      fmt::print("resident memory, idle: {:.1f} MiB\n", bench::residentMib(program.PID()));
      (void)program.Terminate(20s);
    }
  }
  fmt::print("launch to a listening tool server: median {:.1f} ms, min {:.1f} ms over {} starts\n",
             bench::median(starts), bench::percentile(starts, 0), kStarts);

  auto chromium = bench::orExit(test::Chromium::Start(), "starting chromium");
  auto fixtures = bench::orExit(test::FixtureServer::Start(), "serving fixtures");
  // The config points the program at this Chromium's profile folder and sets max_workers to the
  // number of tabs opened below.
  auto home = freshHome(dir.Path(), kStarts, fmt::format("chrome_data_dir: {}\nmax_workers: {}\n",
                                                          chromium.ProfileDir().string(), kTabs));
  auto program = bench::orExit(test::OvrinProcess::Start(OVRIN_EXECUTABLE, home), "starting ovrin");
  if (!program.Ready(30s)) return 1;
  auto connected = bench::orExit(program.Call("Connect"), "connecting");
  if (connected.status != 200) {
    std::fprintf(stderr, "connect failed: %s\n", connected.body.c_str());
    return 1;
  }
  std::string groups;
  for (int i = 0; i < kTabs; ++i) {
    // The comma goes before every group but the first, so 20 groups get 19 commas and the array
    // stays valid JSON.
    groups += fmt::format(R"({}{{"tab":"new","output":"none","actions":[{{"reason":"bench","action":"open","url":"{}"}}]}})",
                          i ? "," : "", fixtures.URL("/tabwright/page.html"));
  }
  // All tabs open in one call, and a reported error exits here, before a memory figure is printed.
  callTool(program, fmt::format(R"({{"tabs":[{}]}})", groups));
  std::this_thread::sleep_for(2s);
  fmt::print("resident memory with {} attached tabs: {:.1f} MiB\n", kTabs, bench::residentMib(program.PID()));
  (void)program.Terminate(20s);
  return 0;
}
