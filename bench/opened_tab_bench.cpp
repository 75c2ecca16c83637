// A click that opens a tab, through the tool with a list in the same call:
// the answer's time (the tab told and listed) beside the new tab's own
// navigation, read from its performance timeline in the same run: when its
// document began after the call was sent, and how long it took to load.
// For a link with a target, and for a tab opened blank and sent on 300 ms
// later, as a notebook does. Starts its own headless Chromium.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "support/fenced_answer.h"
#include "tabwright/mcp/server.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin {
namespace {

namespace json = boost::json;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kRuns = 10;

struct Figures {
  std::vector<double> answers, starts, loads;  // ms
  int listed = 0;
};

double epochMillis() {
  return std::chrono::duration_cast<Millis>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The tab the click's report names, and whether the same call's list has it.
std::pair<std::string, bool> openedAndListed(const std::string& answerText) {
  auto answer = bench::orExit(test::parseFencedAnswer(answerText), "reading the answer");
  const auto& slot = answer.at("tabs").at(0).at("results").at(0).as_object();
  const auto* result = slot.if_contains("result");
  const std::string report = result != nullptr && result->is_string() ? std::string(result->get_string()) : "";
  const auto at = report.find("opened tab ");
  if (at == std::string::npos) return {"", false};
  auto id = report.substr(at + 11, 7);
  const auto* rows = answer.at("browser").at(0).as_object().if_contains("tabs");
  bool listed = false;
  for (const auto& row : rows != nullptr ? rows->as_array() : json::array()) {
    listed = listed || row.at("tab").as_string() == id;
  }
  return {id, listed};
}

void measure(bench::BrowserRig& rig, mcp::Server& server, const browser::TabPtr& opener, const std::string& control,
             Figures& figures) {
  const auto& ctx = rig.Ctx();
  bench::orExit(opener->Activate(ctx), "bringing the opener to the front");
  auto page = bench::orExit(opener->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the opener");
  auto arguments = json::parse(fmt::format(
      R"({{"tabs":[{{"tab":"{}","output":"none","actions":[{{"reason":"bench","action":"click","id":"{}"}}]}}],
          "browser":[{{"reason":"bench","action":"list"}}]}})",
      opener->ID(), bench::idOnLine(page, control)));
  const double sent = epochMillis();
  mcp_protocol::ToolResult result;
  figures.answers.push_back(bench::elapsedUs([&] { result = server.HandleToolCall(ctx, arguments); }) / 1000);
  if (result.isError) bench::orExit(Status(fail(result.content.front().text)), "clicking");
  auto [id, listed] = openedAndListed(result.content.front().text);
  if (id.empty()) bench::orExit(Status(fail("the click told of no tab")), "clicking");
  figures.listed += listed ? 1 : 0;
  auto popup = bench::orExit(rig.browser->Tab(ctx, id), "finding the new tab");
  auto timing = bench::orExit(
      mcp::eval(ctx, *popup, "new Promise(done => { const report = () => { const n = performance.getEntriesByType('navigation')[0];"
                       " if (!n || !n.loadEventEnd) return setTimeout(report, 10);"
                       " done(JSON.stringify([performance.timeOrigin, n.loadEventEnd])); }; report(); })"),
      "reading the new tab's timing");
  auto times = json::parse(timing.desc).as_array();
  figures.starts.push_back(times.at(0).to_number<double>() - sent);
  figures.loads.push_back(times.at(1).to_number<double>());
  bench::orExit(rig.browser->CloseTab(ctx, id), "closing the new tab");
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  using namespace std::chrono_literals;
  auto rig = bench::startRig(10min);
  auto opener =
      bench::orExit(rig.browser->OpenTab(rig.Ctx(), rig.fixtures.URL("/tabwright/opens_tabs.html")), "opening").first;
  auto server = mcp::newServer(rig.browser, rig.settings);
  for (const auto& [what, control] : {std::pair{"a link with a target", R"(link "Linked tab")"},
                                      std::pair{"a blank tab sent on 300 ms later", R"(button "Later tab")"}}) {
    Figures figures;
    for (int run = 0; run < kRuns; ++run) measure(rig, *server, opener, control, figures);
    fmt::print("click opening {}, answered with the tab listed: median {:.0f} ms (p90 {:.0f}) over {} runs, listed {} of "
               "{}; the tab's own document began {:.0f} ms after the call was sent and loaded in {:.0f} ms (medians)\n",
               what, bench::median(figures.answers), bench::percentile(figures.answers, 0.9), kRuns, figures.listed,
               kRuns, bench::median(figures.starts), bench::median(figures.loads));
  }
  (void)rig.browser->Close();
  return 0;
}
