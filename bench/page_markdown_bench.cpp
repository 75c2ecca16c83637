// Markdown of three kinds of documentation page (tests/fixtures/bench,
// written by make_reading_pages.py there): a syntax reference laid out as a
// two-column table, a JavaScript library's manual, a packaging policy. For
// each, the size of the Markdown against the text the page shows
// (document.body.innerText, in UTF-8 bytes), the link and image targets
// left relative, and the time of the tab's Extract (settle wait, HTML read,
// conversion). Starts its own headless Chromium.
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
using bench::or_exit;
using namespace std::chrono_literals;

constexpr int kRuns = 10;
constexpr std::string_view kPages[] = {"/bench/syntax_reference.html", "/bench/library_manual.html",
                                       "/bench/packaging_policy.html"};

// Targets of Markdown links and images, "](" up to the closing parenthesis,
// that name no scheme: what an agent could not open as read.
int relative_targets(std::string_view markdown) {
  int relative = 0;
  for (auto at = markdown.find("]("); at != std::string_view::npos; at = markdown.find("](", at + 2)) {
    auto target = markdown.substr(at + 2, markdown.find_first_of(") ", at + 2) - at - 2);
    if (target.starts_with('<')) target.remove_prefix(1);
    auto colon = target.find(':');
    bool scheme = colon != std::string_view::npos && target.find_first_of("/?#") > colon;
    if (!scheme) ++relative;
  }
  return relative;
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::start_rig(10min);
  const auto& ctx = rig.ctx();
  fmt::print("{:<30} {:>10} {:>12} {:>10} {:>7} {:>9} {:>12}\n", "page", "HTML B", "visible B", "Markdown B",
             "ratio", "relative", "extract ms");
  for (auto path : kPages) {
    auto tab = or_exit(rig.browser->OpenTab(ctx, rig.fixtures.url(path)), "opening").first;
    auto page = or_exit(rig.raw->PageFromTarget(ctx, tab->targetID()), "attaching").WithContext(ctx);
    auto visible = or_exit(page.Eval("() => new TextEncoder().encode(document.body.innerText).length"), "reading text");
    auto html = or_exit(page.Eval("() => document.documentElement.outerHTML.length"), "reading HTML");
    std::string markdown;
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
      times.push_back(bench::elapsed_us([&] { markdown = or_exit(tab->Extract(ctx, false, {}), "extracting"); }) / 1000);
    }
    auto visible_bytes = visible.to_number<double>();
    fmt::print("{:<30} {:>10} {:>12} {:>10} {:>7.2f} {:>9} {:>12.1f}\n", path.substr(7), html.to_number<double>(),
               visible_bytes, markdown.size(), static_cast<double>(markdown.size()) / visible_bytes,
               relative_targets(markdown), median(times));
  }
  fmt::print("(ratio: Markdown bytes per visible byte; relative: link and image targets without a scheme; "
             "extract: median of {} runs)\n",
             kRuns);
  (void)rig.browser->Close();
  return 0;
}
