// Actions that navigate, each beside the page's own time in the same run:
// open of a page that sends itself on (by script, by the server, by a meta
// refresh), a click to a fragment and to "#" beside a plain click, and a
// sign-in (a form post answered by a redirect to a page that fills part of
// itself in once loaded). The page's own time runs from the action's start
// to the load end of the document it lands on, as that document reports it.
// Starts its own headless Chromium.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "tabwright/mcp/verbs/element_verbs.h"
#include "tabwright/mcp/verbs/page_verbs.h"
#include "tabwright/snapshot/roles.h"

namespace ovrin {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 10;

double epochMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The landing document's load end, in milliseconds since the epoch.
double loadEndMs(const Context& ctx, const browser::TabPtr& tab) {
  auto value = bench::orExit(
      mcp::eval(ctx, *tab, "performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd"),
      "reading the page's load time");
  return std::stod(value.desc);
}

struct Figures {
  std::vector<double> actionMs;
  std::vector<double> pageMs;

  void Print(std::string_view what) const {
    if (pageMs.empty()) {
      fmt::print("{:<34} median {:6.0f} ms  p90 {:6.0f} ms\n", what, bench::median(actionMs),
                 bench::percentile(actionMs, 0.9));
      return;
    }
    std::vector<double> over;
    for (std::size_t i = 0; i < actionMs.size(); ++i) over.push_back(actionMs[i] - pageMs[i]);
    fmt::print("{:<34} median {:6.0f} ms  p90 {:6.0f} ms; the page's own load {:6.0f} ms; over it {:5.0f} ms\n", what,
               bench::median(actionMs), bench::percentile(actionMs, 0.9), bench::median(pageMs),
               bench::median(over));
  }
};

// Times action, then reads the load end of where the tab landed.
void measure(Figures& figures, const Context& ctx, const browser::TabPtr& tab, const std::function<void()>& action) {
  const double start = epochMs();
  figures.actionMs.push_back(bench::elapsedUs(action) / 1000);
  figures.pageMs.push_back(loadEndMs(ctx, tab) - start);
}

void check(const Result<browser::ActionResult>& result, std::string_view what) {
  if (!result) std::fprintf(stderr, "%s failed: %s\n", std::string(what).c_str(), result.error().Message().c_str());
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(20min);
  const auto& ctx = rig.Ctx();
  rig.fixtures.AddRoute("/redirect/found", [](const test::HTTPRequest&) {
    return test::HTTPResponse{.status = 302, .headers = {{"Location", "/redirect/landing.html"}}};
  });
  rig.fixtures.AddRoute("/actions/session", [](const test::HTTPRequest&) {
    return test::HTTPResponse{.status = 302, .headers = {{"Location", "/actions/dashboard.html"}}};
  });
  auto tab = bench::orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL("/tabwright/page.html")), "opening").first;

  fmt::print("open, {} runs each:\n", kRuns);
  const std::pair<const char*, const char*> starts[] = {
      {"a plain page", "/redirect/landing.html"},
      {"script assign", "/redirect/assign.html"},
      {"script replace", "/redirect/replace.html"},
      {"script 50 ms after load", "/redirect/after_load.html"},
      {"302", "/redirect/found"},
      {"meta refresh", "/redirect/meta_refresh.html"},
  };
  for (const auto& [name, path] : starts) {
    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
      measure(figures, ctx, tab, [&] { check(tab->Open(ctx, rig.fixtures.URL(path)), name); });
    }
    figures.Print(name);
  }

  fmt::print("click, {} runs each:\n", kRuns);
  bench::orExit(tab->Open(ctx, rig.fixtures.URL("/actions/links.html")), "opening the links");
  auto links = bench::orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the links");
  const std::pair<const char*, std::string> clicks[] = {
      {"a plain button", bench::idOnLine(links, R"(button "Again")")},
      {"a link to a fragment", bench::idOnLine(links, R"(link "To the bottom")")},
      {"a link to \"#\"", bench::idOnLine(links, R"(link "To the top")")},
  };
  for (const auto& [name, id] : clicks) {
    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
      figures.actionMs.push_back(bench::elapsedUs([&] { check(mcp::click(ctx, *tab, id), name); }) / 1000);
    }
    figures.Print(name);
  }

  Figures signIn;
  for (int run = 0; run < kRuns; ++run) {
    bench::orExit(tab->Open(ctx, rig.fixtures.URL("/actions/sign_in.html")), "opening the sign-in");
    auto form = bench::orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the sign-in");
    check(mcp::type(ctx, *tab, bench::idOnLine(form, R"(textbox "Username")"), "ada"), "typing");
    check(mcp::type(ctx, *tab, bench::idOnLine(form, R"(textbox "Password")"), "secret"), "typing");
    const auto logIn = bench::idOnLine(form, R"(button "Log in")");
    measure(signIn, ctx, tab, [&] { check(mcp::click(ctx, *tab, logIn), "signing in"); });
  }
  signIn.Print("sign-in click (post, 302, page)");
  (void)rig.browser->Close();
  return 0;
}
