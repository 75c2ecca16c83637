// An agent's call to the tool endpoint (tools/list on a fresh connection),
// quiet and while 130 peers without the token trickle request bodies at it,
// reconnecting whenever it lets them go: median and 95th percentile of the
// call, and how many answers the peers got meanwhile.
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "support/http_client.h"
#include "support/slow_body_attack.h"
#include "support/tool_server.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;

constexpr int kCalls = 200;
constexpr int kPeers = 130;

// Microseconds each call took: kCalls of them at least, and more while
// more() holds.
std::vector<double> timeCalls(int port, const std::function<bool()>& more = [] { return false; }) {
  const test::HTTPCall call{"POST",
                            "/mcp",
                            {{"Authorization", "Bearer " + std::string(test::ServedToolServer::kToken)},
                             {"Content-Type", "application/json"}},
                            R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"};
  std::vector<double> samples;
  for (int i = 0; i < kCalls || more(); ++i) {
    samples.push_back(bench::elapsedUs([&] {
      auto reply = test::httpCall(port, call);
      if (!reply || reply->status != 200) {
        std::fprintf(stderr, "the agent's call failed: %s\n",
                     reply ? std::to_string(reply->status).c_str() : reply.error().Message().c_str());
        std::exit(1);
      }
    }));
  }
  return samples;
}

void report(const char* what, const std::vector<double>& samples) {
  std::printf("%-28s median %8.2f ms   p95 %8.2f ms   max %8.2f ms   (%zu calls)\n", what,
              bench::median(samples) / 1000, bench::percentile(samples, 0.95) / 1000,
              bench::percentile(samples, 1) / 1000, samples.size());
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  test::ServedToolServer served(std::make_shared<browser::Browser>(std::make_shared<config::ConfigStore>()));
  report("quiet", timeCalls(served.port));
  test::SlowBodyAttack attack(served.port, kPeers);
  if (!attack.WaitAnswered(kPeers, 60s)) {
    std::fprintf(stderr, "the attack never got its answers\n");
    return 1;
  }
  // Through two rounds of the attack at least, whatever their phase.
  auto before = attack.Answered();
  auto start = Clock::now();
  report("under a slow-body attack",
         timeCalls(served.port, [&] { return attack.Answered() < before + 2 * kPeers; }));
  std::printf("peers answered meanwhile: %zu in %.1f s\n", attack.Answered() - before,
              std::chrono::duration<double>(Clock::now() - start).count());
  return 0;
}
