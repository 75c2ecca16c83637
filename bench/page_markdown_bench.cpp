// Markdown of three kinds of documentation page (tests/fixtures/bench,
// written by make_reading_pages.py there): a syntax reference laid out as a
// two-column table, a JavaScript library's manual, a packaging policy. For
// each, the size of the Markdown against the text the page shows
// (document.body.innerText, in UTF-8 bytes), with and without the bytes of
// link and image targets, the targets left relative, and the time of the
// tab's Extract (settle wait, HTML read, conversion). Starts its own headless
// Chromium.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"

namespace ovrin {
namespace {

using bench::median;
using bench::orExit;
using namespace std::chrono_literals;

constexpr int kRuns = 10;
constexpr std::string_view kPages[] = {"/bench/syntax_reference.html", "/bench/library_manual.html",
                                       "/bench/packaging_policy.html"};

// The targets of Markdown links and images, "](" up to the closing
// parenthesis: their bytes, and how many name no scheme, which an agent
// could not open as read.
struct Targets {
  std::size_t bytes = 0;
  int relative = 0;
};

Targets targetsOf(std::string_view markdown) {
  Targets found;
  for (auto at = markdown.find("]("); at != std::string_view::npos; at = markdown.find("](", at + 2)) {
    auto target = markdown.substr(at + 2, markdown.find_first_of(") ", at + 2) - at - 2);
    found.bytes += target.size();
    if (target.starts_with('<')) target.remove_prefix(1);
    auto colon = target.find(':');
    bool scheme = colon != std::string_view::npos && target.find_first_of("/?#") > colon;
    if (!scheme) ++found.relative;
  }
  return found;
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(10min);
  const auto& ctx = rig.Ctx();
  fmt::print("{:<24} {:>8} {:>10} {:>11} {:>10} {:>6} {:>12} {:>9} {:>11}\n", "page", "HTML B", "visible B",
             "Markdown B", "targets B", "ratio", "w/o targets", "relative", "extract ms");
  for (auto path : kPages) {
    auto tab = orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL(path)), "opening").first;
    auto page = orExit(rig.raw->PageFromTarget(ctx, tab->TargetID()), "attaching").WithContext(ctx);
    auto visible = orExit(page.Eval("() => new TextEncoder().encode(document.body.innerText).length"), "reading text");
    auto html = orExit(page.Eval("() => document.documentElement.outerHTML.length"), "reading HTML");
    std::string markdown;
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
      times.push_back(bench::elapsedUs([&] { markdown = orExit(tab->Extract(ctx, false, {}), "extracting"); }) / 1000);
    }
    auto visibleBytes = visible.to_number<double>();
    auto targets = targetsOf(markdown);
    auto ratio = [&](std::size_t bytes) { return static_cast<double>(bytes) / visibleBytes; };
    fmt::print("{:<24} {:>8} {:>10} {:>11} {:>10} {:>6.2f} {:>12.2f} {:>9} {:>11.1f}\n", path.substr(7),
               html.to_number<double>(), visibleBytes, markdown.size(), targets.bytes, ratio(markdown.size()),
               ratio(markdown.size() - targets.bytes), targets.relative, median(times));
  }
  fmt::print("(ratio: Markdown bytes per visible byte, and without the bytes of link and image targets; relative: "
             "targets without a scheme; extract: median of {} runs)\n",
             kRuns);
  (void)rig.browser->Close();
  return 0;
}
