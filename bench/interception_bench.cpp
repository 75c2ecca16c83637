// What network policy enforcement costs a page load: a page of 100 images
// on the page's own host, loaded on an attached tab with no policy, with a
// policy that denies another host (nothing of the page is paused), and with
// a deny rule on the page's host that an allow rule lets through (every
// request is paused and judged). Starts its own headless Chromium.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "devtools/page_navigation.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;

constexpr int kImages = 100;
constexpr int kRuns = 15;

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(10min);
  const auto& ctx = rig.Ctx();
  bench::serveImagesPage(rig.fixtures, kImages);
  auto tab = bench::orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL("/tabwright/page.html")), "opening").first;
  // Loads through a connection of its own: the tab's interception applies to
  // the target whoever navigates it.
  auto page = bench::orExit(rig.raw->PageFromTarget(ctx, tab->TargetID()), "attaching").WithContext(ctx);
  int run = 0;
  auto loadMs = [&] {
    auto url = rig.fixtures.URL(fmt::format("/bench/images?{}", ++run));
    return bench::elapsedUs([&] {
      auto load = page.Navigation().WaitNavigation("load");
      auto navigation = bench::orExit(page.Navigation().NavigateWithResult(url), "navigating");
      bench::orExit(load.Wait(navigation.loaderID), "loading");
    }) / 1000;
  };

  const auto host = fmt::format("127.0.0.1:{}", rig.fixtures.Port());
  const std::vector<policy::PolicyPtr> policies{
      nullptr, bench::policyOf("network:\n  deny:\n    - host: 'elsewhere.example'\n"),
      bench::policyOf(fmt::format("network:\n  deny:\n    - host: '{0}'\n  allow:\n    - host: '{0}'\n", host))};
  // The three settings take turns, so a drift of the machine touches each alike.
  std::vector<std::vector<double>> times(policies.size());
  for (int i = 0; i < kRuns; ++i) {
    for (std::size_t p = 0; p < policies.size(); ++p) {
      bench::orExit(rig.browser->ReloadPolicy(policies[p]), "installing the policy");
      times[p].push_back(loadMs());
    }
  }
  const double none = bench::median(times[0]), other = bench::median(times[1]), judged = bench::median(times[2]);
  fmt::print("page of {} images, median load over {} runs: no policy {:.1f} ms; another host denied {:.1f} ms "
             "(ratio {:.2f}); every request paused and judged {:.1f} ms, {:.2f} ms more per request\n",
             kImages, kRuns, none, other, other / none, judged, (judged - none) / (kImages + 1));
  return 0;
}
