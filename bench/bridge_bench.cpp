// What the stdio bridge adds to a tool call: the same call through
// `ovrin -mcp` and straight over HTTP to the running program, whose user is
// signed in at the real account service; no browser, so the program answers
// at once that the browser is not connected. Prints both medians and p99s,
// what the bridge adds at each, and the bridge's resident memory. The first
// call through the bridge also connects it to the program (initialize) and
// is printed apart.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "signed_in.h"
#include "support/account_service.h"
#include "support/ovrin_process.h"
#include "support/piped_process.h"
#include "support/temp_dir.h"

namespace ovrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kCalls = 200;
constexpr std::string_view kArguments =
    R"({"tabs":[{"tab":"abcdef0","output":"none","actions":[{"action":"wait","duration":"1ms","reason":"bench"}]}]})";
constexpr std::string_view kExpected = "Browser is not connected";

std::string callMessage(int id) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"ovrin-browser","arguments":{}}}}})",
                     id, kArguments);
}

// Gives up on any answer but the expected one: figures of another answer
// (a refusal for want of sign-in, say) would measure the wrong thing.
void expectAnswer(std::string_view answer, std::string_view path) {
  if (answer.find(kExpected) != std::string_view::npos) return;
  std::fprintf(stderr, "unexpected answer %s: %.*s\n", std::string(path).c_str(), static_cast<int>(answer.size()),
               answer.data());
  std::exit(1);
}

// `ovrin -mcp` on home, forwarding to the tool server on tool_port, past the
// agent client's initialize exchange.
test::PipedProcess startBridge(const fs::path& home, int toolPort, const fs::path& log) {
  auto bridge = bench::orExit(
      test::PipedProcess::Start({.program = OVRIN_EXECUTABLE,
                                 .args = {"-mcp"},
                                 .env = {{"OVRIN_HOME", home.string()}, {"OVRIN_TOOL_PORT", std::to_string(toolPort)}},
                                 .logFile = log}),
      "starting the bridge");
  bench::orExit(bridge.Send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"),
                 "initializing the bridge");
  bench::orExit(bridge.Receive(30s), "the bridge's initialize answer");
  bench::orExit(bridge.Send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), "initializing the bridge");
  return bridge;
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto accounts =
      bench::orExit(test::AccountService::Start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE), "starting the account service");
  auto dir = bench::orExit(test::TempDir::Create("ovrin-bridge-bench"), "making a home");
  const auto home = dir.Path() / "home";
  auto program = bench::signedInProgram(home, *accounts);

  auto bridge = startBridge(home, program.ToolPort(), dir.Path() / "bridge.log");
  auto throughBridge = [&](int id) {
    bench::orExit(bridge.Send(callMessage(id)), "sending to the bridge");
    expectAnswer(bench::orExit(bridge.Receive(30s), "the bridge's answer"), "through the bridge");
  };
  const double firstCall = bench::elapsedUs([&] { throughBridge(1); });

  std::vector<double> bridged, direct;
  for (int i = 2; i < kCalls + 2; ++i) {
    bridged.push_back(bench::elapsedUs([&] { throughBridge(i); }));
    direct.push_back(bench::elapsedUs([&] {
      auto reply = bench::orExit(program.PostMCP(callMessage(i), 30s), "calling over HTTP");
      expectAnswer(reply.body, "over HTTP");
    }));
  }
  const double rss = bench::residentMib(bridge.Process().PID());
  bridge.CloseInput();
  (void)bridge.Process().WaitExit(20s);
  (void)program.Terminate(20s);

  const double bridgedMedian = bench::median(bridged), bridgedP99 = bench::percentile(bridged, 0.99);
  const double directMedian = bench::median(direct), directP99 = bench::percentile(direct, 0.99);
  fmt::print("tool call over {} runs: through the bridge median {:.0f} us, p99 {:.0f} us; over HTTP median {:.0f} us, "
             "p99 {:.0f} us\n",
             kCalls, bridgedMedian, bridgedP99, directMedian, directP99);
  fmt::print("the bridge adds {:.0f} us at the median and {:.0f} us at the p99; its first call, which connects it to "
             "the program, took {:.0f} us\n",
             bridgedMedian - directMedian, bridgedP99 - directP99, firstCall);
  fmt::print("bridge resident memory {:.1f} MiB\n", rss);
  return 0;
}
