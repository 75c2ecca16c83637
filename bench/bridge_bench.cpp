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

std::string call_message(int id) {
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"ovrin-browser","arguments":{}}}}})",
                     id, kArguments);
}

// Gives up on any answer but the expected one: figures of another answer
// (a refusal for want of sign-in, say) would measure the wrong thing.
void expect_answer(std::string_view answer, std::string_view path) {
  if (answer.find(kExpected) != std::string_view::npos) return;
  std::fprintf(stderr, "unexpected answer %s: %.*s\n", std::string(path).c_str(), static_cast<int>(answer.size()),
               answer.data());
  std::exit(1);
}

// `ovrin -mcp` on home, forwarding to the tool server on tool_port, past the
// agent client's initialize exchange.
test::PipedProcess start_bridge(const fs::path& home, int tool_port, const fs::path& log) {
  auto bridge = bench::or_exit(
      test::PipedProcess::start({.program = OVRIN_EXECUTABLE,
                                 .args = {"-mcp"},
                                 .env = {{"OVRIN_HOME", home.string()}, {"OVRIN_TOOL_PORT", std::to_string(tool_port)}},
                                 .log_file = log}),
      "starting the bridge");
  bench::or_exit(bridge.send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"),
                 "initializing the bridge");
  bench::or_exit(bridge.receive(30s), "the bridge's initialize answer");
  bench::or_exit(bridge.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), "initializing the bridge");
  return bridge;
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto accounts =
      bench::or_exit(test::AccountService::start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE), "starting the account service");
  auto dir = bench::or_exit(test::TempDir::create("ovrin-bridge-bench"), "making a home");
  const auto home = dir.path() / "home";
  auto program = bench::signed_in_program(home, *accounts);

  auto bridge = start_bridge(home, program.tool_port(), dir.path() / "bridge.log");
  auto through_bridge = [&](int id) {
    bench::or_exit(bridge.send(call_message(id)), "sending to the bridge");
    expect_answer(bench::or_exit(bridge.receive(30s), "the bridge's answer"), "through the bridge");
  };
  const double first_call = bench::elapsed_us([&] { through_bridge(1); });

  std::vector<double> bridged, direct;
  for (int i = 2; i < kCalls + 2; ++i) {
    bridged.push_back(bench::elapsed_us([&] { through_bridge(i); }));
    direct.push_back(bench::elapsed_us([&] {
      auto reply = bench::or_exit(program.post_mcp(call_message(i), 30s), "calling over HTTP");
      expect_answer(reply.body, "over HTTP");
    }));
  }
  const double rss = bench::resident_mib(bridge.process().pid());
  bridge.close_input();
  (void)bridge.process().wait_exit(20s);
  (void)program.terminate(20s);

  const double bridged_median = bench::median(bridged), bridged_p99 = bench::percentile(bridged, 0.99);
  const double direct_median = bench::median(direct), direct_p99 = bench::percentile(direct, 0.99);
  fmt::print("tool call over {} runs: through the bridge median {:.0f} us, p99 {:.0f} us; over HTTP median {:.0f} us, "
             "p99 {:.0f} us\n",
             kCalls, bridged_median, bridged_p99, direct_median, direct_p99);
  fmt::print("the bridge adds {:.0f} us at the median and {:.0f} us at the p99; its first call, which connects it to "
             "the program, took {:.0f} us\n",
             bridged_median - direct_median, bridged_p99 - direct_p99, first_call);
  fmt::print("bridge resident memory {:.1f} MiB\n", rss);
  return 0;
}
