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
using bench::or_exit;

constexpr int kRounds = 9;
// As the tool bounds each step by default.
constexpr Clock::duration kStepTimeout = 10s;

struct Verb {
  std::string name;
  std::function<Status()> run;
};

template <class T>
Status status_of(Result<T> result) {
  if (!result) return fail(std::move(result).error());
  return {};
}

// Brings target to front as the user would, by the browser connection the
// program does not use.
void bring_to_front(bench::BrowserRig& rig, const std::string& target) {
  or_exit(rig.raw->Call(rig.ctx(), "Target.activateTarget", {{"targetId", target}}), "activating");
}

std::string eval_text(const browser::TabPtr& tab, const Context& ctx, std::string_view expression) {
  return or_exit(mcp::eval(ctx, *tab, expression), "evaluating").Desc;
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::start_rig(20min);
  Context ctx = rig.ctx();
  const auto page_url = rig.fixtures.url("/actions/every_verb.html");
  auto acted = or_exit(rig.browser->OpenTab(ctx, page_url), "opening the acted-on tab").first;
  auto other = or_exit(rig.browser->OpenTab(ctx, rig.fixtures.url("/hello.html")), "opening the other tab").first;

  // Ids are read afresh before each series (typing changes the field's), as an agent would.
  std::string count, invoice, name, country, files;
  auto read_ids = [&] {
    auto page = or_exit(acted->Snapshot(rig.ctx(), snapshot::SnapshotDefault, {}), "reading the page");
    count = bench::id_on_line(page, R"(button "Count")");
    invoice = bench::id_on_line(page, R"(button "Invoice 4031")");
    name = bench::id_on_line(page, R"(textbox "Name")");
    country = bench::id_on_line(page, R"(combobox "Country")");
    files = bench::id_on_line(page, R"(button "Attachment")");
  };
  const auto upload = std::filesystem::temp_directory_path() / "ovrin-background-bench.txt";
  std::ofstream(upload) << "an attachment\n";

  int opened = 0;
  const std::vector<Verb> verbs = {
      {"click", [&] { return status_of(mcp::click(ctx, *acted, count)); }},
      {"hover", [&] { return status_of(mcp::hover(ctx, *acted, invoice)); }},
      {"type", [&] { return status_of(mcp::type(ctx, *acted, name, "new text")); }},
      {"select", [&] { return status_of(mcp::select(ctx, *acted, country, "United Kingdom")); }},
      {"upload", [&] { return status_of(mcp::upload(ctx, *acted, files, {upload.string()})); }},
      {"key", [&] { return status_of(mcp::key(ctx, *acted, "tab")); }},
      {"scroll", [&] { return status_of(mcp::scroll(ctx, *acted, 300)); }},
      {"eval", [&] { return status_of(mcp::eval(ctx, *acted, "document.title")); }},
      {"screenshot", [&] { return status_of(mcp::screenshot(ctx, *acted, {})); }},
      {"full page", [&] { return status_of(mcp::screenshot(ctx, *acted, {.Full = true})); }},
      {"element shot", [&] { return status_of(mcp::screenshot(ctx, *acted, {.Element = count})); }},
      {"snapshot", [&] { return status_of(acted->Snapshot(ctx, snapshot::SnapshotDefault, {})); }},
      {"markdown", [&] { return status_of(acted->Extract(ctx, false, {})); }},
      {"html", [&] { return status_of(acted->Extract(ctx, true, {})); }},
      {"wait 100ms", [&] { return status_of(mcp::wait(ctx, *acted, "100ms")); }},
      {"open", [&] { return status_of(acted->Open(ctx, fmt::format("{}?run={}", page_url, ++opened))); }},
      {"back", [&] { return status_of(mcp::back(ctx, *acted)); }},
      {"forward", [&] { return status_of(mcp::forward(ctx, *acted)); }},
      {"reload", [&] { return status_of(mcp::reload(ctx, *acted)); }},
  };

  // [0] in front, [1] behind; rounds alternate which comes first.
  std::vector<std::vector<double>> times[2];
  times[0].resize(verbs.size());
  times[1].resize(verbs.size());
  std::vector<double> loads[2];
  std::string visibility[2];
  for (int round = 0; round < kRounds; ++round) {
    for (int side : {round % 2, 1 - round % 2}) {
      bring_to_front(rig, side == 0 ? acted->targetID() : other->targetID());
      visibility[side] = eval_text(acted, rig.ctx(), "document.visibilityState");
      read_ids();
      for (std::size_t v = 0; v < verbs.size(); ++v) {
        auto step = with_timeout(rig.ctx(), kStepTimeout);
        ctx = step.ctx;
        auto took = bench::elapsed_us([&] {
          if (auto done = verbs[v].run(); !done) {
            std::fprintf(stderr, "%s failed: %s\n", verbs[v].name.c_str(), done.error().message().c_str());
          }
        });
        times[side][v].push_back(took / 1000);
      }
      loads[side].push_back(std::stod(eval_text(
          acted, rig.ctx(), "String(performance.getEntriesByType('navigation')[0].loadEventEnd)")));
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
    fmt::print("{:<12} {:>10.1f} {:>10.1f} {:>6.2f}x\n", verbs[v].name, front, behind, behind / front);
  }
  std::filesystem::remove(upload);
  (void)rig.browser->Close();
  return 0;
}
