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

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The landing document's load end, in milliseconds since the epoch.
double load_end_ms(const Context& ctx, const browser::TabPtr& tab) {
  auto value = bench::or_exit(
      mcp::eval(ctx, *tab, "performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd"),
      "reading the page's load time");
  return std::stod(value.Desc);
}

struct Figures {
  std::vector<double> action_ms;
  std::vector<double> page_ms;

  void print(std::string_view what) const {
    if (page_ms.empty()) {
      fmt::print("{:<34} median {:6.0f} ms  p90 {:6.0f} ms\n", what, bench::median(action_ms),
                 bench::percentile(action_ms, 0.9));
      return;
    }
    std::vector<double> over;
    for (std::size_t i = 0; i < action_ms.size(); ++i) over.push_back(action_ms[i] - page_ms[i]);
    fmt::print("{:<34} median {:6.0f} ms  p90 {:6.0f} ms; the page's own load {:6.0f} ms; over it {:5.0f} ms\n", what,
               bench::median(action_ms), bench::percentile(action_ms, 0.9), bench::median(page_ms),
               bench::median(over));
  }
};

// Times action, then reads the load end of where the tab landed.
void measure(Figures& figures, const Context& ctx, const browser::TabPtr& tab, const std::function<void()>& action) {
  const double start = epoch_ms();
  figures.action_ms.push_back(bench::elapsed_us(action) / 1000);
  figures.page_ms.push_back(load_end_ms(ctx, tab) - start);
}

void check(const Result<browser::ActionResult>& result, std::string_view what) {
  if (!result) std::fprintf(stderr, "%s failed: %s\n", std::string(what).c_str(), result.error().message().c_str());
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::start_rig(20min);
  const auto& ctx = rig.ctx();
  rig.fixtures.add_route("/redirect/found", [](const test::HttpRequest&) {
    return test::HttpResponse{.status = 302, .headers = {{"Location", "/redirect/landing.html"}}};
  });
  rig.fixtures.add_route("/actions/session", [](const test::HttpRequest&) {
    return test::HttpResponse{.status = 302, .headers = {{"Location", "/actions/dashboard.html"}}};
  });
  auto tab = bench::or_exit(rig.browser->OpenTab(ctx, rig.fixtures.url("/tabwright/page.html")), "opening").first;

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
      measure(figures, ctx, tab, [&] { check(tab->Open(ctx, rig.fixtures.url(path)), name); });
    }
    figures.print(name);
  }

  fmt::print("click, {} runs each:\n", kRuns);
  bench::or_exit(tab->Open(ctx, rig.fixtures.url("/actions/links.html")), "opening the links");
  auto links = bench::or_exit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the links");
  const std::pair<const char*, std::string> clicks[] = {
      {"a plain button", bench::id_on_line(links, R"(button "Again")")},
      {"a link to a fragment", bench::id_on_line(links, R"(link "To the bottom")")},
      {"a link to \"#\"", bench::id_on_line(links, R"(link "To the top")")},
  };
  for (const auto& [name, id] : clicks) {
    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
      figures.action_ms.push_back(bench::elapsed_us([&] { check(mcp::click(ctx, *tab, id), name); }) / 1000);
    }
    figures.print(name);
  }

  Figures sign_in;
  for (int run = 0; run < kRuns; ++run) {
    bench::or_exit(tab->Open(ctx, rig.fixtures.url("/actions/sign_in.html")), "opening the sign-in");
    auto form = bench::or_exit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading the sign-in");
    check(mcp::type(ctx, *tab, bench::id_on_line(form, R"(textbox "Username")"), "ada"), "typing");
    check(mcp::type(ctx, *tab, bench::id_on_line(form, R"(textbox "Password")"), "secret"), "typing");
    const auto log_in = bench::id_on_line(form, R"(button "Log in")");
    measure(sign_in, ctx, tab, [&] { check(mcp::click(ctx, *tab, log_in), "signing in"); });
  }
  sign_in.print("sign-in click (post, 302, page)");
  (void)rig.browser->Close();
  return 0;
}
