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
using bench::or_exit;
using bench::percentile;
namespace {

using namespace std::chrono_literals;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int kJobs = 20000;
constexpr int kTabs = 10;
constexpr int kRuns = 30;

void in_parallel(int n, const std::function<void(int)>& fn) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < n; ++i) threads.emplace_back([&, i] { fn(i); });
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::start_rig(10min, kTabs);
  const auto& ctx = rig.ctx();
  auto& browser = rig.browser;
  std::vector<browser::TabPtr> tabs;
  for (int i = 0; i < kTabs; ++i) {
    tabs.push_back(or_exit(browser->OpenTab(ctx, rig.fixtures.url("/tabwright/page.html")), "opening a tab").first);
  }

  // Worker overhead: hand-off and answer of a job that does nothing.
  std::vector<double> no_op;
  no_op.reserve(kJobs);
  auto nothing = [](const Context&) -> Result<std::string> { return std::string(); };
  for (int i = 0; i < kJobs; ++i) no_op.push_back(bench::elapsed_us([&] { (void)tabs[0]->enqueue(ctx, nothing); }));
  fmt::print("no-op job through enqueue: median {:.1f} us, p99 {:.1f} us ({} jobs)\n", percentile(no_op, 0.5),
             percentile(no_op, 0.99), kJobs);

  std::vector<double> one_tab, ten_tabs;
  for (int run = 0; run < kRuns; ++run) {
    one_tab.push_back(bench::elapsed_us([&] {
      for (int i = 0; i < kTabs; ++i) (void)mcp::eval(ctx, *tabs[0], "1");
    }));
    ten_tabs.push_back(bench::elapsed_us([&] { in_parallel(kTabs, [&](int i) { (void)mcp::eval(ctx, *tabs[i], "1"); }); }));
  }
  fmt::print("10 evals on one tab: median {:.0f} us; one eval on each of 10 tabs at once: median {:.0f} us ({:.1f}x)\n",
             percentile(one_tab, 0.5), percentile(ten_tabs, 0.5),
             percentile(one_tab, 0.5) / percentile(ten_tabs, 0.5));

  // Call machinery against the bare protocol, in alternation.
  auto server = mcp::NewServer(browser, rig.settings);
  std::string groups;
  for (int i = 0; i < kTabs; ++i) {
    groups += fmt::format(R"({}{{"tab":"{}","output":"none","actions":[{{"reason":"bench","action":"eval","js":"1"}}]}})",
                          i ? "," : "", tabs[i]->ID());
  }
  auto arguments = boost::json::parse(fmt::format(R"({{"tabs":[{}]}})", groups));
  std::vector<devtools::Page> pages;
  for (const auto& tab : tabs) {
    pages.push_back(or_exit(rig.raw->PageFromTarget(ctx, tab->targetID()), "attaching").WithContext(ctx));
  }
  std::vector<double> through_call, direct;
  for (int run = 0; run < kRuns; ++run) {
    through_call.push_back(bench::elapsed_us([&] {
      auto result = server->handleToolCall(ctx, arguments);
      if (result.is_error) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
    }));
    direct.push_back(bench::elapsed_us([&] {
      in_parallel(kTabs, [&](int i) {
        (void)pages[i].Call("Runtime.evaluate", {{"expression", "1"}, {"returnByValue", true}});
      });
    }));
  }
  double call_median = percentile(through_call, 0.5);
  double direct_median = percentile(direct, 0.5);
  fmt::print("tool call of 10 groups (eval 1 each): median {:.0f} us; 10 direct evaluations in parallel: median {:.0f} us; "
             "ratio {:.2f}\n",
             call_median, direct_median, call_median / direct_median);
  (void)browser->Close();
  return 0;
}
