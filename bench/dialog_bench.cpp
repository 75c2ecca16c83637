// How long an agent waits when a page raises a JavaScript dialog or starts a
// download: each case from the action that raises it until the tab goes on
// (for a confirm or a prompt, through the key that answers it). None of them
// should come near the step timeout. Starts its own headless Chromium.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "tabwright/mcp/verbs/element_verbs.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 5;

struct Case {
  std::string_view name;
  std::function<void()> prepare;  // untimed
  std::function<void()> run;      // timed
};

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(10min);
  const auto& ctx = rig.Ctx();
  const auto pageURL = rig.fixtures.URL("/tabwright/dialogs.html");
  auto tab = bench::orExit(rig.browser->OpenTab(ctx, pageURL), "opening").first;
  bench::orExit(tab->CDP(ctx, "Page.setDownloadBehavior", R"({"behavior": "deny"})"), "refusing downloads");
  auto check = [](const Result<browser::ActionResult>& result, std::string_view what) {
    if (!result) std::fprintf(stderr, "%s failed: %s\n", std::string(what).c_str(), result.error().Message().c_str());
  };
  auto id = [&](std::string_view part) {
    return bench::idOnLine(bench::orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the page"), part);
  };
  std::string element;
  auto aim = [&](std::string_view part) { return [&, part] { element = id(part); }; };

  const std::vector<Case> cases{
      {"alert, accepted at once", aim(R"(button "Save")"), [&] { check(mcp::click(ctx, *tab, element), "alert"); }},
      {"confirm, then Enter", aim(R"(button "Delete")"),
       [&] {
         check(mcp::click(ctx, *tab, element), "confirm");
         check(mcp::key(ctx, *tab, "Enter"), "Enter");
       }},
      {"prompt, then Escape", aim(R"(button "Rename")"),
       [&] {
         check(mcp::click(ctx, *tab, element), "prompt");
         check(mcp::key(ctx, *tab, "Escape"), "Escape");
       }},
      {"beforeunload on open", [&] {
         check(tab->Open(ctx, pageURL), "back to the page");
         check(mcp::type(ctx, *tab, id(R"(textbox "Note")"), "draft"), "typing");
       },
       [&] { check(tab->Open(ctx, rig.fixtures.URL("/tabwright/second.html")), "leaving"); }},
      {"download begun", [&] {
         check(tab->Open(ctx, pageURL), "back to the page");
         element = id(R"(link "Report")");
       },
       [&] { check(mcp::click(ctx, *tab, element), "download"); }},
  };
  for (const auto& c : cases) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
      c.prepare();
      times.push_back(bench::elapsedUs(c.run));
    }
    fmt::print("{:<24} median {:.0f} ms, worst {:.0f} ms over {} runs\n", c.name, bench::median(times) / 1000,
               bench::percentile(times, 1.0) / 1000, kRuns);
  }
  return 0;
}
