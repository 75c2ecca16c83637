// What a large deny list costs an agent: attaching a new tab and its first
// request (open and Markdown of a small page on the fixture server) with no
// policy and with 1k, 10k and 100k deny host rules and 100k "*.suffix"
// rules, and the cost of judging each request, on a page of many requests
// that each of those policies pauses. Starts its own headless Chromium.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "support/temp_dir.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 15;
constexpr int kRequests = 100;
constexpr int kSequential = 50;

struct Setting {
  std::string name;
  policy::PolicyPtr policy;
};

// count deny rules of the shape; the page's own host is never one of them,
// but a deny rule for it that an allow rule lifts makes every request of
// the page paused and judged.
policy::PolicyPtr denyList(int count, std::string_view shape, const std::string& pageHost) {
  std::string yaml = "network:\n  deny:\n";
  yaml.reserve(static_cast<std::size_t>(count) * 40);
  for (int i = 0; i < count; ++i) yaml += fmt::format("    - host: '{}'\n", fmt::format(fmt::runtime(shape), i));
  yaml += fmt::format("    - host: '{0}'\n  allow:\n    - host: '{0}'\n", pageHost);
  return bench::policyOf(yaml);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(30min);
  const auto& ctx = rig.Ctx();
  rig.fixtures.AddRoute("/bench/small", [](const test::HTTPRequest&) {
    return test::HTTPResponse{.status = 200, .contentType = "text/html",
                              .body = "<!doctype html><title>Small</title><h1>Small</h1><p>A small page.</p>"};
  });
  bench::serveImagesPage(rig.fixtures, kRequests);
  const auto pageHost = fmt::format("127.0.0.1:{}", rig.fixtures.Port());
  // As in the program, Ovrin's own ports and data folder are kept from every
  // tab, policy or none.
  auto data = bench::orExit(test::TempDir::Create("policy-scale"), "making the data folder");
  rig.browser->SetOwnSurface(std::make_shared<const browser::OwnSurface>(std::vector<std::uint16_t>{16767, 16768},
                                                                         data.Path()));

  std::vector<Setting> settings{{"no policy", nullptr}};
  for (int count : {1000, 10000, 100000}) {
    settings.push_back({fmt::format("{} deny hosts", count), nullptr});
    auto built = bench::elapsedUs([&] { settings.back().policy = denyList(count, "host{}.example", pageHost); });
    fmt::print("{} deny hosts: parsed and compiled in {:.0f} ms\n", count, built / 1000);
  }
  settings.push_back({"100000 *.suffix rules", denyList(100000, "*.suffix{}.example", pageHost)});

  const snapshot::OutputFilter noFilter{};
  std::vector<std::vector<double>> first(settings.size()), loads(settings.size()), each(settings.size());
  int run = 0;
  // The settings take turns, so a drift of the machine touches each alike.
  for (int i = 0; i < kRuns; ++i) {
    for (std::size_t s = 0; s < settings.size(); ++s) {
      bench::orExit(rig.browser->ReloadPolicy(settings[s].policy), "installing the policy");
      browser::TabPtr tab;
      first[s].push_back(bench::elapsedUs([&] {
        tab = bench::orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL("/bench/small")), "opening").first;
        bench::orExit(tab->Extract(ctx, false, noFilter), "reading Markdown");
      }) / 1000);
      auto url = rig.fixtures.URL(fmt::format("/bench/images?{}", ++run));
      loads[s].push_back(bench::elapsedUs([&] { bench::orExit(tab->Open(ctx, url), "loading the images"); }) / 1000);
      // One request after another: each waits for its judgement.
      auto took = bench::orExit(mcp::eval(ctx, *tab, fmt::format(R"((async () => {{
          const start = performance.now();
          for (let i = 0; i < {}; i++) await fetch(`/bench/img?seq=${{i}}`);
          return performance.now() - start;
        }})())",
                                                          kSequential)),
                                 "fetching one after another");
      each[s].push_back(std::stod(took.desc) / kSequential);
      bench::orExit(rig.browser->CloseTab(ctx, tab->ID()), "closing");
    }
  }
  const double noneFirst = bench::median(first[0]), noneLoad = bench::median(loads[0]);
  fmt::print("median over {} runs; a page of {} images and {} fetches one after another, each paused and judged "
             "under every policy\n",
             kRuns, kRequests, kSequential);
  for (std::size_t s = 0; s < settings.size(); ++s) {
    const double f = bench::median(first[s]), l = bench::median(loads[s]);
    fmt::print("{:>24}: attach + first request {:6.1f} ms ({:+6.1f} ms over no policy); image page {:6.1f} ms, "
               "{:+.2f} ms per request; a fetch after another {:.2f} ms\n",
               settings[s].name, f, f - noneFirst, l, (l - noneLoad) / (kRequests + 1), bench::median(each[s]));
  }
  return 0;
}
