// What the stdio bridge adds to a tool call: the same call through
// `ovrin -mcp` and straight over HTTP to the running program (no browser:
// the call is answered at once that the browser is not connected), and the
// bridge's resident memory. Starts the real executable with a fresh home and
// the bridge as its child. Needs port 16767 free.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "bench_support.h"
#include "platform/files.h"
#include "support/http_client.h"
#include "support/ovrin_process.h"
#include "support/temp_dir.h"

namespace ovrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kCalls = 200;
constexpr std::string_view kArguments =
    R"({"tabs":[{"tab":"abcdef0","output":"none","actions":[{"action":"wait","duration":"1ms","reason":"bench"}]}]})";

// `ovrin -mcp` on a pair of pipes.
struct BridgeProcess {
  pid_t pid = -1;
  int to = -1;    // its standard input
  int from = -1;  // its standard output
  std::string buffered;

  static BridgeProcess start(const fs::path& home) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) bench::or_exit(Status(fail("pipe")), "making pipes");
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(in[1]);
      ::close(out[0]);
      ::setenv("OVRIN_HOME", home.c_str(), 1);
      ::execl(OVRIN_EXECUTABLE, "ovrin", "-mcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    return {pid, in[1], out[0], {}};
  }
  void send(const std::string& line) {
    auto text = line + "\n";
    if (::write(to, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::fprintf(stderr, "short write\n");
  }
  std::string receive() {
    char chunk[65536];
    for (std::size_t end; (end = buffered.find('\n')) == std::string::npos;) {
      auto got = ::read(from, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffered.append(chunk, static_cast<std::size_t>(got));
    }
    auto end = buffered.find('\n');
    auto line = buffered.substr(0, end);
    buffered.erase(0, end + 1);
    return line;
  }
  void stop() {
    ::close(to);
    ::waitpid(pid, nullptr, 0);
    ::close(from);
  }
};

std::string call_message(int id) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"ovrin-browser","arguments":{}}}}})",
                     id, kArguments);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto dir = bench::or_exit(test::TempDir::create("ovrin-bridge-bench"), "making a home");
  auto home = dir.path() / "home";
  auto program = bench::or_exit(test::OvrinProcess::start(OVRIN_EXECUTABLE, home, {"-headless"}), "starting ovrin");
  if (!program.ready(30s)) bench::or_exit(Status(fail("the program did not start")), "waiting for ovrin");
  auto token = std::string(boost::json::parse(bench::or_exit(platform::read_file(home / "auth.json"), "reading auth.json"))
                               .at("token")
                               .as_string());

  auto bridge = BridgeProcess::start(home);
  bridge.send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})");
  (void)bridge.receive();
  bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");

  std::vector<double> through_bridge, over_http;
  for (int i = 1; i <= kCalls; ++i) {
    through_bridge.push_back(bench::elapsed_us([&] {
      bridge.send(call_message(i));
      if (bridge.receive().find("not connected") == std::string::npos) std::fprintf(stderr, "unexpected bridge answer\n");
    }));
    over_http.push_back(bench::elapsed_us([&] {
      auto reply = test::http_call(16767, {.method = "POST",
                                           .target = "/mcp",
                                           .headers = {{"Authorization", "Bearer " + token},
                                                       {"Content-Type", "application/json"}},
                                           .body = call_message(i)});
      if (!reply || reply->body.find("not connected") == std::string::npos) std::fprintf(stderr, "unexpected answer\n");
    }));
  }
  const double rss = bench::resident_mib(bridge.pid);
  bridge.stop();
  (void)program.terminate(20s);
  fmt::print("tool call over {} runs: through the bridge median {:.0f} us, p99 {:.0f} us; over HTTP median {:.0f} us, "
             "p99 {:.0f} us; the bridge adds {:.0f} us at the median; bridge resident memory {:.1f} MiB\n",
             kCalls, bench::median(through_bridge), bench::percentile(through_bridge, 0.99), bench::median(over_http),
             bench::percentile(over_http, 0.99), bench::median(through_bridge) - bench::median(over_http), rss);
  return 0;
}
