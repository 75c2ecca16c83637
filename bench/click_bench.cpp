// A click on a still button followed by a snapshot, through the tool, split
// into the wait an action makes on purpose (the stillness interval between
// two looks at the button's box) and the rest, which is our own and the
// browser's work: the settle waits end at once on a page that is already
// quiet. Starts its own headless Chromium.
#include <cstdio>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "tabwright/mcp/server.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kRuns = 20;
// The stillness interval.
constexpr Millis kFixedWaits = 50ms;

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(10min);
  const auto& ctx = rig.Ctx();
  auto tab = bench::orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL("/actions/links.html")), "opening").first;
  auto page = bench::orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the page");
  auto button = bench::idOnLine(page, R"(button "Again")");
  auto server = mcp::newServer(rig.browser, rig.settings);
  auto arguments = boost::json::parse(fmt::format(
      R"({{"tabs":[{{"tab":"{}","output":"snapshot","actions":[{{"reason":"bench","action":"click","id":"{}"}}]}}]}})", tab->ID(),
      button));

  std::vector<double> totals;
  for (int run = 0; run < kRuns; ++run) {
    totals.push_back(bench::elapsedUs([&] {
      auto result = server->HandleToolCall(ctx, arguments);
      if (result.isError) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
    }));
  }
  const double total = bench::median(totals) / 1000;
  const double fixed = kFixedWaits.count();
  fmt::print("click + snapshot through the tool: median {:.0f} ms over {} runs; fixed waits {:.0f} ms; the rest {:.0f} ms "
             "({:.0f}% of the total)\n",
             total, kRuns, fixed, total - fixed, 100 * (total - fixed) / total);
  (void)rig.browser->Close();
  return 0;
}
