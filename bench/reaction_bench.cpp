// Whether an answer shows the browser as it is once the action has had its
// effect: the stale answers after a key press that submits a search form to
// a server that takes its time, how long a browser killed with no call in
// flight takes to be noticed as lost, and how long a call caught by a
// stopped browser takes to answer. Starts its own headless Chromium.
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "tabwright/mcp/server.h"
#include "tabwright/mcp/verbs/element_verbs.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kSearches = 20;
constexpr int kDeaths = 5;
constexpr int kFreezes = 3;
// As long as a real admin's search takes to answer.
constexpr auto kSearchDelay = 350ms;
// Far beyond any answer; a run past it is counted as failed.
constexpr auto kPatience = 60s;

double msSince(Clock::time_point start) { return Millis(Clock::now() - start).count(); }

// The page's own navigation: from its start (the key press) to its load
// event, read once that event has passed.
constexpr std::string_view kNavigationTime = R"(new Promise((resolve) => {
  const read = () => {
    const entry = performance.getEntriesByType('navigation')[0];
    if (entry && entry.loadEventEnd > 0) resolve(Math.round(entry.loadEventEnd));
    else setTimeout(read, 10);
  };
  read();
}))";

// type then Enter in the search box, through the tool with a snapshot
// output, each time from a freshly opened search page.
void staleAnswers(bench::BrowserRig& rig) {
  const auto& ctx = rig.Ctx();
  rig.fixtures.AddRoute("/actions/found", [found = test::fixtureText("actions/found.html")](const test::HTTPRequest&) {
    std::this_thread::sleep_for(kSearchDelay);
    return test::HTTPResponse{.contentType = "text/html", .body = found};
  });
  const auto search = rig.fixtures.URL("/actions/search.html");
  auto tab = bench::orExit(rig.browser->OpenTab(ctx, search), "opening the search page").first;
  auto server = mcp::newServer(rig.browser, rig.settings);
  int stale = 0;
  std::vector<double> answers;
  std::vector<double> navigations;
  for (int run = 0; run < kSearches; ++run) {
    bench::orExit(tab->Open(ctx, search), "opening the search page");
    const auto page = bench::orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the search page");
    const auto query = fmt::format("order{}", run);
    const auto arguments = boost::json::parse(fmt::format(
        R"({{"tabs":[{{"tab":"{}","output":"snapshot","actions":[
            {{"reason":"bench","action":"type","id":"{}","text":"{}"}},
            {{"reason":"bench","action":"key","key":"Enter"}}]}}]}})",
        tab->ID(), bench::idOnLine(page, R"(textbox "Search")"), query));
    const auto start = Clock::now();
    auto result = server->HandleToolCall(ctx, arguments);
    answers.push_back(msSince(start));
    if (result.isError) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
    if (result.isError || result.content.front().text.find("Results for " + query) == std::string::npos) {
      ++stale;
      continue;
    }
    auto navigation = mcp::eval(ctx, *tab, kNavigationTime);
    if (navigation) navigations.push_back(std::stod(navigation->desc));
  }
  (void)tab->Close(ctx);
  fmt::print("type + key Enter + snapshot on a search answered after {} ms: {} stale answers of {}; "
             "median answer {:.0f} ms; the page's own navigation (start to load event) median {:.0f} ms\n",
             Millis(kSearchDelay).count(), stale, kSearches, bench::median(answers),
             navigations.empty() ? 0.0 : bench::median(navigations));
}

// A key that leaves nothing (ArrowLeft in the search box) beside an eval,
// which waits for nothing, each with a snapshot output: what a key that does
// not navigate costs for finding so; and the type alone, the share of the
// search's answer before its key.
void quietKey(bench::BrowserRig& rig) {
  const auto& ctx = rig.Ctx();
  auto tab = bench::orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL("/actions/search.html")), "opening").first;
  const auto page = bench::orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the search page");
  const auto box = bench::idOnLine(page, R"(textbox "Search")");
  bench::orExit(mcp::type(ctx, *tab, box, "order"), "typing");
  auto server = mcp::newServer(rig.browser, rig.settings);
  const auto medianCall = [&](std::string_view action) {
    const auto arguments = boost::json::parse(fmt::format(
        R"({{"tabs":[{{"tab":"{}","output":"snapshot","actions":[{{"reason":"bench",{}}}]}}]}})", tab->ID(), action));
    std::vector<double> answers;
    for (int run = 0; run < kSearches; ++run) {
      answers.push_back(bench::elapsedUs([&] {
        auto result = server->HandleToolCall(ctx, arguments);
        if (result.isError) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
      }) / 1000);
    }
    return bench::median(answers);
  };
  const auto key = medianCall(R"("action":"key","key":"ArrowLeft")");
  const auto eval = medianCall(R"("action":"eval","js":"1")");
  const auto typed = medianCall(fmt::format(R"("action":"type","id":"{}","text":"order")", box));
  (void)tab->Close(ctx);
  fmt::print("key ArrowLeft in a field + snapshot: median {:.0f} ms; eval + snapshot: median {:.0f} ms; "
             "type in the field + snapshot: median {:.0f} ms\n",
             key, eval, typed);
}

// A call that finds the browser stopped: a group on a tab (an eval and a
// snapshot), a group that opens a tab, and a list, three steps and more.
void frozenCalls(bench::BrowserRig& rig) {
  const auto& ctx = rig.Ctx();
  rig.settings->Update([](config::Config& c) { c.timeout = config::kDefaultTimeout; });
  const auto stepTimeout = Millis(config::kDefaultTimeout).count();
  auto server = mcp::newServer(rig.browser, rig.settings);
  const auto page = rig.fixtures.URL("/tabwright/page.html");
  std::vector<double> answers;
  int lost = 0;
  for (int run = 0; run < kFreezes; ++run) {
    if (!rig.browser->IsConnected()) bench::orExit(rig.browser->Connect(ctx), "connecting again");
    auto tab = bench::orExit(rig.browser->OpenTab(ctx, page), "opening").first;
    const auto arguments = boost::json::parse(fmt::format(
        R"({{"tabs":[{{"tab":"{}","output":"snapshot","actions":[{{"reason":"bench","action":"eval","js":"1"}}]}},
            {{"tab":"new","output":"snapshot","actions":[{{"reason":"bench","action":"open","url":"{}"}}]}}],
            "browser":[{{"reason":"bench","action":"list"}}]}})",
        tab->ID(), page));
    tab.reset();
    rig.chromium.Freeze();
    const auto start = Clock::now();
    auto result = server->HandleToolCall(ctx, arguments);
    answers.push_back(msSince(start));
    rig.chromium.Thaw();
    if (result.isError && !rig.browser->IsConnected()) ++lost;
  }
  fmt::print("a call caught by a stopped browser: median answer {:.0f} ms, slowest {:.0f} ms over {} runs ({} told the "
             "browser lost); step timeout {:.0f} ms\n",
             bench::median(answers), *std::ranges::max_element(answers), kFreezes, lost, stepTimeout);
}

// From the kill of a browser with no call in flight to the lost notice.
void deaths(const Context& ctx) {
  std::vector<double> notices;
  int unconnected = 0;
  for (int run = 0; run < kDeaths; ++run) {
    auto chromium = bench::orExit(test::Chromium::Start(), "starting chromium");
    auto settings = std::make_shared<config::ConfigStore>();
    settings->Update([&](config::Config& c) { c.chromeDataDir = chromium.ProfileDir().string(); });
    auto browser = std::make_shared<browser::Browser>(settings);
    auto told = std::make_shared<std::promise<Clock::time_point>>();
    auto once = std::make_shared<std::once_flag>();
    browser->WithOnLost([told, once] { std::call_once(*once, [&] { told->set_value(Clock::now()); }); });
    bench::orExit(browser->Connect(ctx), "connecting");
    auto notice = told->get_future();
    const auto start = Clock::now();
    chromium.Kill();
    if (notice.wait_for(kPatience) != std::future_status::ready) {
      std::fprintf(stderr, "no lost notice within %lld s\n", static_cast<long long>(kPatience.count()));
      continue;
    }
    notices.push_back(Millis(notice.get() - start).count());
    if (!browser->IsConnected()) ++unconnected;
  }
  if (notices.empty()) return;
  fmt::print("a browser killed with no call in flight: lost notice median {:.1f} ms, slowest {:.1f} ms over {} runs "
             "(unconnected at the notice in {})\n",
             bench::median(notices), *std::ranges::max_element(notices), notices.size(), unconnected);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(15min);
  staleAnswers(rig);
  quietKey(rig);
  frozenCalls(rig);
  deaths(rig.Ctx());
  (void)rig.browser->Close();
  return 0;
}
