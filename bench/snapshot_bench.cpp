// The cost of a snapshot on top of the browser's own work: on pages of about
// 100, 1,000 and 5,000 elements with two same-origin iframes each, the
// capture and rendering of a mode-0 snapshot (the settle wait left out: it
// is a fixed budget) against the bare protocol round trips it makes, issued
// directly in alternation on the same connection. Then the same with the
// Accessibility domain kept enabled. Last, the 10,000-row admin table of the
// tests (a link and a button per row): the whole Snapshot with its settle
// wait, its size, and the browser's own accessibility tree call beside it.
// And a page with three iframes of its own site against the same page with
// three of another site, each rendered in a process of its own.
// Starts its own headless Chromium.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "devtools/browser.h"
#include "devtools/json_fields.h"
#include "devtools/page.h"
#include "support/fixture_server.h"
#include "tabwright/browser/browser.h"
#include "tabwright/snapshot/snapshot_capture.h"

namespace ovrin {

using bench::median;
using bench::orExit;
using bench::percentile;
namespace {

using namespace std::chrono_literals;
using Millis = std::chrono::duration<double, std::milli>;

struct PageSize {
  int items;  // each item is four elements
  int runs;
};

constexpr PageSize kPages[] = {{25, 20}, {250, 10}, {1250, 5}};
constexpr int kFrames = 2;

double elapsedMs(const std::function<void()>& fn) { return bench::elapsedUs(fn) / 1000; }

// A shop-like list: a text, a price, a link and a button per item.
std::string listPage(int items, int frames) {
  std::string html =
      "<!doctype html><title>Bench</title><nav aria-label=Main><a href=/>Home</a></nav><main><h1>Items</h1><ul>";
  for (int i = 0; i < items; ++i) {
    html += fmt::format(
        "<li><span>Item {0}</span> <b>{0} EUR</b> <a href=/item/{0}?ref=list>Details</a> "
        "<button>Add {0}</button></li>",
        i);
  }
  html += "</ul>";
  for (int f = 0; f < frames; ++f) html += fmt::format("<iframe title='Frame {}' src=/bench/frame></iframe>", f);
  return html + "</main>";
}

// The protocol round trips of one capture, without our processing.
void bareCapture(const devtools::Page& page, const std::string& target, const std::vector<int>& iframes) {
  (void)page.Call("Target.getTargetInfo", {{"targetId", target}});
  (void)page.Call("Page.getFrameTree");
  (void)page.Call("Accessibility.getFullAXTree");
  for (int backend : iframes) {
    auto described = page.Call("DOM.describeNode", {{"backendNodeId", backend}});
    if (!described) continue;
    auto frame = devtools::stringField(devtools::objectField(*described, "node"), "frameId");
    (void)page.Call("Accessibility.getFullAXTree", {{"frameId", frame}});
  }
}

std::vector<int> iframeNodes(const snapshot::PageSnapshot& snapshot) {
  std::vector<int> out;
  for (const auto& node : snapshot.tree.nodes) {
    if (node.role == "Iframe") out.push_back(node.backendDOMNodeID);
  }
  return out;
}

struct Figures {
  double ours, bare;
};

Figures measure(const devtools::Page& page, const std::string& target, const std::vector<int>& iframes, int runs) {
  std::vector<double> ours, bare;
  for (int run = 0; run < runs; ++run) {
    ours.push_back(elapsedMs([&] {
      auto snapshot = orExit(snapshot::captureSnapshot(page, target, snapshot::SnapshotDefault), "capturing");
      (void)snapshot.Filtered({});
    }));
    bare.push_back(elapsedMs([&] { bareCapture(page, target, iframes); }));
  }
  return {median(ours), median(bare)};
}

void largePage(bench::BrowserRig& rig) {
  const auto& ctx = rig.Ctx();
  auto tab = orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL("/large/table.html")), "opening").first;
  auto page = orExit(rig.raw->PageFromTarget(ctx, tab->TargetID()), "attaching").WithContext(ctx);
  constexpr int kRuns = 3;
  std::vector<double> snapshots, trees;
  std::size_t textBytes = 0, treeBytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    snapshots.push_back(elapsedMs([&] { textBytes = orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "snapshot").size(); }));
    trees.push_back(elapsedMs([&] {
      treeBytes = orExit(tab->CDP(ctx, "Accessibility.getFullAXTree", "{}"), "accessibility tree").size();
    }));
  }
  fmt::print(
      "10,000-row table: Snapshot {:.0f} ms median (min {:.0f}), {} KiB of text; the browser's accessibility tree "
      "alone {:.0f} ms, {} MiB; still connected: {} (runs {})\n",
      median(snapshots), *std::ranges::min_element(snapshots), textBytes / 1024, median(trees), treeBytes >> 20,
      rig.browser->IsConnected() ? "yes" : "no", kRuns);
  (void)rig.browser->CloseTab(ctx, tab->ID());
}

// The same three small frames served from the page's site and from another
// (localhost: another site, so another process each).
void crossOriginFrames(bench::BrowserRig& rig) {
  const auto& ctx = rig.Ctx();
  constexpr int kRuns = 10;
  auto timed = [&](std::string_view host) {
    auto tab = orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL(fmt::format("/bench/three_frames?host={}", host))),
                       "opening").first;
    std::vector<double> runs;
    std::size_t bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
      runs.push_back(elapsedMs([&] { bytes = orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "snapshot").size(); }));
    }
    (void)rig.browser->CloseTab(ctx, tab->ID());
    return std::pair{median(runs), bytes};
  };
  auto [same, same_bytes] = timed("127.0.0.1");
  auto [other, other_bytes] = timed("localhost");
  fmt::print(
      "three iframes: same-origin Snapshot {:.1f} ms median ({} bytes), cross-origin {:.1f} ms ({} bytes), ratio "
      "{:.2f} (runs {})\n",
      same, same_bytes, other, other_bytes, other / same, kRuns);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(20min);
  const auto& ctx = rig.Ctx();
  auto& fixtures = rig.fixtures;
  fixtures.AddRoute("/bench/frame", [](const test::HTTPRequest&) {
    return test::HTTPResponse{.status = 200, .contentType = "text/html", .body = listPage(5, 0)};
  });
  fixtures.AddRoute("/bench/three_frames", [port = fixtures.Port()](const test::HTTPRequest& request) {
    const bool other = request.target.find("host=localhost") != std::string::npos;
    std::string html = "<!doctype html><title>Frames</title><h1>Checkout</h1>";
    for (int f = 0; f < 3; ++f) {
      html += fmt::format("<iframe title='Frame {}' src='http://{}:{}/bench/frame'></iframe>", f,
                          other ? "localhost" : "127.0.0.1", port);
    }
    return test::HTTPResponse{.status = 200, .contentType = "text/html", .body = html};
  });
  for (const auto& size : kPages) {
    fixtures.AddRoute(fmt::format("/bench/list{}", size.items), [items = size.items](const test::HTTPRequest&) {
      return test::HTTPResponse{.status = 200, .contentType = "text/html", .body = listPage(items, kFrames)};
    });
  }
  auto& browser = rig.browser;
  auto& raw = rig.raw;

  for (const auto& size : kPages) {
    auto tab = orExit(browser->OpenTab(ctx, fixtures.URL(fmt::format("/bench/list{}", size.items))), "opening").first;
    auto page = orExit(raw->PageFromTarget(ctx, tab->TargetID()), "attaching").WithContext(ctx);
    const std::string& target = tab->TargetID();

    std::string text;
    double first = elapsedMs([&] {
      text = orExit(snapshot::captureSnapshot(page, target, snapshot::SnapshotDefault), "capturing").Filtered({});
    });
    auto snapshot = orExit(snapshot::captureSnapshot(page, target, snapshot::SnapshotDefault), "capturing");
    auto iframes = iframeNodes(snapshot);
    std::size_t nodes = snapshot.tree.nodes.size();
    for (const auto& [_, frame] : snapshot.childFrames) nodes += frame->tree.nodes.size();
    double throughTab =
        median({elapsedMs([&] { (void)tab->Snapshot(ctx, snapshot::SnapshotDefault, {}); }), elapsedMs([&] { (void)tab->Snapshot(ctx, snapshot::SnapshotDefault, {}); }),
                elapsedMs([&] { (void)tab->Snapshot(ctx, snapshot::SnapshotDefault, {}); })});

    auto disabled = measure(page, target, iframes, size.runs);
    orExit(page.Call("Accessibility.enable"), "enabling accessibility");
    auto enabled = measure(page, target, iframes, size.runs);
    orExit(page.Call("Accessibility.disable"), "disabling accessibility");

    fmt::print(
        "{} elements ({} iframes, {} accessibility nodes): snapshot {} bytes, {} lines; first capture {:.1f} ms; "
        "Snapshot with its settle wait {:.1f} ms\n",
        size.items * 4, iframes.size(), nodes, text.size(), std::count(text.begin(), text.end(), '\n'), first,
        throughTab);
    fmt::print("  domain off: ours {:.1f} ms, bare protocol {:.1f} ms, ratio {:.2f} (runs {})\n", disabled.ours,
               disabled.bare, disabled.ours / disabled.bare, size.runs);
    fmt::print("  domain on:  ours {:.1f} ms, bare protocol {:.1f} ms, ratio {:.2f}\n", enabled.ours, enabled.bare,
               enabled.ours / enabled.bare);
    (void)browser->CloseTab(ctx, tab->ID());
  }
  largePage(rig);
  crossOriginFrames(rig);
  (void)browser->Close();
  return 0;
}
