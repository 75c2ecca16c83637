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
  auto rig = bench::start_rig(10min);
  const auto& ctx = rig.ctx();
  bench::serve_images_page(rig.fixtures, kImages);
  auto tab = bench::or_exit(rig.browser->OpenTab(ctx, rig.fixtures.url("/tabwright/page.html")), "opening").first;
  // Loads through a connection of its own: the tab's interception applies to
  // the target whoever navigates it.
  auto page = bench::or_exit(rig.raw->PageFromTarget(ctx, tab->targetID()), "attaching").WithContext(ctx);
  int run = 0;
  auto load_ms = [&] {
    auto url = rig.fixtures.url(fmt::format("/bench/images?{}", ++run));
    return bench::elapsed_us([&] {
      auto load = page.navigation().WaitNavigation("load");
      auto navigation = bench::or_exit(page.navigation().NavigateWithResult(url), "navigating");
      bench::or_exit(load.Wait(navigation.loader_id), "loading");
    }) / 1000;
  };

  const auto host = fmt::format("127.0.0.1:{}", rig.fixtures.port());
  const std::vector<policy::PolicyPtr> policies{
      nullptr, bench::policy_of("network:\n  deny:\n    - host: 'elsewhere.example'\n"),
      bench::policy_of(fmt::format("network:\n  deny:\n    - host: '{0}'\n  allow:\n    - host: '{0}'\n", host))};
  // The three settings take turns, so a drift of the machine touches each alike.
  std::vector<std::vector<double>> times(policies.size());
  for (int i = 0; i < kRuns; ++i) {
    for (std::size_t p = 0; p < policies.size(); ++p) {
      bench::or_exit(rig.browser->ReloadPolicy(policies[p]), "installing the policy");
      times[p].push_back(load_ms());
    }
  }
  const double none = bench::median(times[0]), other = bench::median(times[1]), judged = bench::median(times[2]);
  fmt::print("page of {} images, median load over {} runs: no policy {:.1f} ms; another host denied {:.1f} ms "
             "(ratio {:.2f}); every request paused and judged {:.1f} ms, {:.2f} ms more per request\n",
             kImages, kRuns, none, other, other / none, judged, (judged - none) / (kImages + 1));
  return 0;
}
