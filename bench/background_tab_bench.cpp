// Every verb on a tab in front and on the same tab behind another one (the
// other tab activated after it, as a user's own tab would be): the median of
// each, their ratio, and the page's own load time measured in the same run.
// Starts its own headless Chromium.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "tabwright/mcp/verbs/element_verbs.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;
using bench::orExit;

// Being odd, this gives a true middle sample: median takes index 0.5 * 8 + 0.5 = 4.5, cut to 4,
// the fifth of nine sorted times.
constexpr int kRounds = 9;
// As the tool bounds each step by default.
constexpr Clock::duration kStepTimeout = 10s;

// run captures main's locals by reference, so it sees the ids and the context as they stand when
// it is called, not when the list was built.
struct Verb {
  std::string name;
  std::function<Status()> run;
};

// Drops the value and keeps the error, so verbs with different result types fit the one signature
// Verb::run has.
template <class T>
Status statusOf(Result<T> result) {
  if (!result) return fail(std::move(result).error());
  return {};
}

// Brings target to front as the user would, by the browser connection the
// program does not use.
void bringToFront(bench::BrowserRig& rig, const std::string& target) {
  // A failed activation ends the program, since the times after it would be filed under the wrong
  // side.
  orExit(rig.raw->Call(rig.Ctx(), "Target.activateTarget", {{"targetId", target}}), "activating");
}

std::string evalText(const browser::TabPtr& tab, const Context& ctx, std::string_view expression) {
  return orExit(mcp::eval(ctx, *tab, expression), "evaluating").desc;
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(20min);
  // Shared by every verb below and replaced before each step, which gives each one a deadline of
  // its own.
  Context ctx = rig.Ctx();
  const auto pageURL = rig.fixtures.URL("/actions/every_verb.html");
  auto acted = orExit(rig.browser->OpenTab(ctx, pageURL), "opening the acted-on tab").first;
  // Only ever activated, to push the acted-on tab behind it; no verb runs on it.
  auto other = orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL("/hello.html")), "opening the other tab").first;

  // Ids are read afresh before each series (typing changes the field's), as an agent would.
  std::string count, invoice, name, country, files;
  // Uses the rig's context, not ctx: by the next series ctx still holds the last step's, whose ten
  // seconds may be over.
  auto readIDs = [&] {
    auto page = orExit(acted->Snapshot(rig.Ctx(), snapshot::SnapshotDefault, {}), "reading the page");
    count = bench::idOnLine(page, R"(button "Count")");
    invoice = bench::idOnLine(page, R"(button "Invoice 4031")");
    name = bench::idOnLine(page, R"(textbox "Name")");
    country = bench::idOnLine(page, R"(combobox "Country")");
    files = bench::idOnLine(page, R"(button "Attachment")");
  };
  const auto upload = std::filesystem::temp_directory_path() / "ovrin-background-bench.txt";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // first upload.
  std::ofstream(upload) << "an attachment\n";

  int opened = 0;
  // Order matters. The verbs that take ids come before open, which replaces the page those ids
  // were read from. Back needs the history entry open adds, and forward needs back to have run.
  // The run number gives every open a new URL: ?run=1, then ?run=2.
  const std::vector<Verb> verbs = {
      {"click", [&] { return statusOf(mcp::click(ctx, *acted, count)); }},
      {"hover", [&] { return statusOf(mcp::hover(ctx, *acted, invoice)); }},
      {"type", [&] { return statusOf(mcp::type(ctx, *acted, name, "new text")); }},
      {"select", [&] { return statusOf(mcp::select(ctx, *acted, country, "United Kingdom")); }},
      {"upload", [&] { return statusOf(mcp::upload(ctx, *acted, files, {upload.string()})); }},
      {"key", [&] { return statusOf(mcp::key(ctx, *acted, "tab")); }},
      {"scroll", [&] { return statusOf(mcp::scroll(ctx, *acted, 300)); }},
      {"eval", [&] { return statusOf(mcp::eval(ctx, *acted, "document.title")); }},
      {"screenshot", [&] { return statusOf(mcp::screenshot(ctx, *acted, {})); }},
      {"full page", [&] { return statusOf(mcp::screenshot(ctx, *acted, {.full = true})); }},
      {"element shot", [&] { return statusOf(mcp::screenshot(ctx, *acted, {.element = count})); }},
      {"snapshot", [&] { return statusOf(acted->Snapshot(ctx, snapshot::SnapshotDefault, {})); }},
      {"markdown", [&] { return statusOf(acted->Extract(ctx, false, {})); }},
      {"html", [&] { return statusOf(acted->Extract(ctx, true, {})); }},
      {"wait 100ms", [&] { return statusOf(mcp::wait(ctx, *acted, "100ms")); }},
      {"open", [&] { return statusOf(acted->Open(ctx, fmt::format("{}?run={}", pageURL, ++opened))); }},
      {"back", [&] { return statusOf(mcp::back(ctx, *acted)); }},
      {"forward", [&] { return statusOf(mcp::forward(ctx, *acted)); }},
      {"reload", [&] { return statusOf(mcp::reload(ctx, *acted)); }},
  };

  // [0] in front, [1] behind; rounds alternate which comes first.
  std::vector<std::vector<double>> times[2];
  times[0].resize(verbs.size());
  times[1].resize(verbs.size());
  std::vector<double> loads[2];
  std::string visibility[2];
  for (int round = 0; round < kRounds; ++round) {
    // Round 0 runs side 0 then 1, round 1 runs 1 then 0, so slow drift over the run does not
    // always fall on the same side.
    for (int side : {round % 2, 1 - round % 2}) {
      bringToFront(rig, side == 0 ? acted->TargetID() : other->TargetID());
      // Overwritten each round, so the heading printed at the end shows the last round's values.
      visibility[side] = evalText(acted, rig.Ctx(), "document.visibilityState");
      // Needed in every series, because the previous one ended by navigating and reloading.
      readIDs();
      for (std::size_t v = 0; v < verbs.size(); ++v) {
        auto step = withTimeout(rig.Ctx(), kStepTimeout);
        ctx = step.ctx;
        // A verb that fails is reported on stderr, and the time it took still counts as a sample.
        auto took = bench::elapsedUs([&] {
          if (auto done = verbs[v].run(); !done) {
            std::fprintf(stderr, "%s failed: %s\n", verbs[v].name.c_str(), done.error().Message().c_str());
          }
        });
        times[side][v].push_back(took / 1000);
      }
      // Reads the document that reload, the last verb, left behind. String() makes the number
      // text, which stod turns back into milliseconds.
      loads[side].push_back(std::stod(evalText(
          acted, rig.Ctx(), "String(performance.getEntriesByType('navigation')[0].loadEventEnd)")));
    }
  }

  fmt::print("every verb on one tab, median of {} rounds; in front (visibility {}) and behind another tab "
             "(visibility {})\n",
             kRounds, visibility[0], visibility[1]);
  fmt::print("the page's own load (navigation start to load end): {:.1f} ms in front, {:.1f} ms behind\n",
             bench::median(loads[0]), bench::median(loads[1]));
  fmt::print("{:<12} {:>10} {:>10} {:>7}\n", "verb", "front ms", "behind ms", "ratio");
  for (std::size_t v = 0; v < verbs.size(); ++v) {
    const double front = bench::median(times[0][v]), behind = bench::median(times[1][v]);
    // Above 1 means slower behind: 10 ms in front and 25 ms behind print 2.50x.
    fmt::print("{:<12} {:>10.1f} {:>10.1f} {:>6.2f}x\n", verbs[v].name, front, behind, behind / front);
  }
  // Removed only here, as every series uploads the same file.
  std::filesystem::remove(upload);
  (void)rig.browser->Close();
  return 0;
}
