// The cost of the browser layer above the DevTools client:
//  - the tab worker: a no-op job through enqueue (median and p99), and a
//    cheap eval on 10 tabs at once against 10 in a row on one tab;
//  - the call machinery: one tool call of 10 groups on 10 tabs, each an eval
//    of 1, against the same ten evals issued directly and in parallel.
// Starts its own headless Chromium.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "devtools/page.h"
#include "tabwright/browser/browser.h"
#include "tabwright/mcp/server.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin {

using bench::median;
using bench::orExit;
using bench::percentile;
namespace {

using namespace std::chrono_literals;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kJobs = 20000;
constexpr int kTabs = 10;
constexpr int kRuns = 30;

void inParallel(int n, const std::function<void(int)>& fn) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < n; ++i) threads.emplace_back([&, i] { fn(i); });
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(10min, kTabs);
  const auto& ctx = rig.Ctx();
  auto& browser = rig.browser;
  std::vector<browser::TabPtr> tabs;
  for (int i = 0; i < kTabs; ++i) {
    tabs.push_back(orExit(browser->OpenTab(ctx, rig.fixtures.URL("/tabwright/page.html")), "opening a tab").first);
  }

  // Worker overhead: hand-off and answer of a job that does nothing.
  std::vector<double> noOp;
  noOp.reserve(kJobs);
  auto nothing = [](const Context&) -> Result<std::string> { return std::string(); };
  for (int i = 0; i < kJobs; ++i) noOp.push_back(bench::elapsedUs([&] { (void)tabs[0]->Enqueue(ctx, nothing); }));
  fmt::print("no-op job through enqueue: median {:.1f} us, p99 {:.1f} us ({} jobs)\n", percentile(noOp, 0.5),
             percentile(noOp, 0.99), kJobs);

  std::vector<double> oneTab, tenTabs;
  for (int run = 0; run < kRuns; ++run) {
    oneTab.push_back(bench::elapsedUs([&] {
      for (int i = 0; i < kTabs; ++i) (void)mcp::eval(ctx, *tabs[0], "1");
    }));
    tenTabs.push_back(bench::elapsedUs([&] { inParallel(kTabs, [&](int i) { (void)mcp::eval(ctx, *tabs[i], "1"); }); }));
  }
  fmt::print("10 evals on one tab: median {:.0f} us; one eval on each of 10 tabs at once: median {:.0f} us ({:.1f}x)\n",
             percentile(oneTab, 0.5), percentile(tenTabs, 0.5),
             percentile(oneTab, 0.5) / percentile(tenTabs, 0.5));

  // Call machinery against the bare protocol, in alternation.
  auto server = mcp::newServer(browser, rig.settings);
  std::string groups;
  for (int i = 0; i < kTabs; ++i) {
    groups += fmt::format(R"({}{{"tab":"{}","output":"none","actions":[{{"reason":"bench","action":"eval","js":"1"}}]}})",
                          i ? "," : "", tabs[i]->ID());
  }
  auto arguments = boost::json::parse(fmt::format(R"({{"tabs":[{}]}})", groups));
  std::vector<devtools::Page> pages;
  for (const auto& tab : tabs) {
    pages.push_back(orExit(rig.raw->PageFromTarget(ctx, tab->TargetID()), "attaching").WithContext(ctx));
  }
  std::vector<double> throughCall, direct;
  for (int run = 0; run < kRuns; ++run) {
    throughCall.push_back(bench::elapsedUs([&] {
      auto result = server->HandleToolCall(ctx, arguments);
      if (result.isError) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
    }));
    direct.push_back(bench::elapsedUs([&] {
      inParallel(kTabs, [&](int i) {
        (void)pages[i].Call("Runtime.evaluate", {{"expression", "1"}, {"returnByValue", true}});
      });
    }));
  }
  double callMedian = percentile(throughCall, 0.5);
  double directMedian = percentile(direct, 0.5);
  fmt::print("tool call of 10 groups (eval 1 each): median {:.0f} us; 10 direct evaluations in parallel: median {:.0f} us; "
             "ratio {:.2f}\n",
             callMedian, directMedian, callMedian / directMedian);
  (void)browser->Close();
  return 0;
}
