// What agents wait for: whole tool calls on the pages of everyday tasks,
// each beside its floor, the bare protocol calls of the same work issued on
// a connection of our own in the same run. Medians over 20 runs (5 on the
// largest page):
// - a snapshot of a quiet sign-in form, and of one inside a same-origin
//   iframe (floor: the capture's calls);
// - a click on a still button with its snapshot (floor: the capture, the
//   button's box twice and the three mouse events);
// - a checkout form: five fields typed, a country chosen and the form sent,
//   with the snapshot (floor: the capture before and after, each field's
//   box, focus and text);
// - the order table with 1,500 and 10,000 rows (3,000 and 20,000 things to
//   act on): its snapshot, and on the first a click alone and with its
//   snapshot.
// And the tool's own share of a snapshot: our parsing, classification,
// identities and text, on a tree fetched once.
// Starts its own headless Chromium.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "devtools/json_fields.h"
#include "tabwright/mcp/server.h"
#include "tabwright/snapshot/snapshot_capture.h"

namespace ovrin {
namespace {

using bench::median;
using bench::orExit;
using Millis = std::chrono::duration<double, std::milli>;

double elapsedMs(const std::function<void()>& fn) { return bench::elapsedUs(fn) / 1000; }

// One page opened by the program, and the same target on the bare connection.
struct Scene {
  browser::TabPtr tab;
  devtools::Page bare;
  std::string snapshot;  // the page as the agent first reads it
};

Scene openScene(bench::BrowserRig& rig, const std::string& path) {
  const auto& ctx = rig.Ctx();
  auto tab = orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL(path)), "opening " + path).first;
  auto bare = orExit(rig.raw->PageFromTarget(ctx, tab->TargetID()), "attaching").WithContext(ctx);
  auto text = orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "reading " + path);
  return {std::move(tab), std::move(bare), std::move(text)};
}

// The protocol calls of one snapshot capture, with the frames' trees.
void bareCapture(const devtools::Page& page, const std::string& target) {
  (void)page.Call("Target.getTargetInfo", {{"targetId", target}});
  auto frames = page.Call("Page.getFrameTree");
  (void)page.Call("Accessibility.getFullAXTree");
  if (!frames) return;
  if (const auto* children = devtools::field(devtools::field(*frames, "frameTree"), "childFrames").if_array()) {
    for (const auto& child : *children) {
      (void)page.Call("Accessibility.getFullAXTree",
                      {{"frameId", devtools::stringField(devtools::field(child, "frame"), "id")}});
    }
  }
}

// The bare calls of acting on the element an expression finds: its box
// (twice for a click's stillness), then a click, or focus and text.
void bareAct(const devtools::Page& page, std::string_view finder, const std::string& text) {
  auto found = page.Call("Runtime.evaluate", {{"expression", finder}});
  if (!found) return;
  auto object = devtools::stringField(devtools::field(*found, "result"), "objectId");
  (void)page.Call("DOM.getContentQuads", {{"objectId", object}});
  if (text.empty()) {
    (void)page.Call("DOM.getContentQuads", {{"objectId", object}});
    for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"}) {
      (void)page.Call("Input.dispatchMouseEvent",
                      {{"type", type}, {"x", 1}, {"y", 1}, {"button", "left"}, {"clickCount", 1}});
    }
    return;
  }
  (void)page.Call("Runtime.callFunctionOn", {{"objectId", object}, {"functionDeclaration", "function() { this.focus(); }"}});
  (void)page.Call("Input.insertText", {{"text", text}});
}

struct Figure {
  std::string what;
  double ours, floor;
};

Figure measure(std::string what, int runs, const std::function<void()>& ours, const std::function<void()>& floor) {
  std::vector<double> a, b;
  for (int run = 0; run < runs; ++run) {
    a.push_back(elapsedMs(ours));
    b.push_back(elapsedMs(floor));
  }
  return {std::move(what), median(a), median(b)};
}

class Tool {
 public:
  explicit Tool(bench::BrowserRig& rig) : rig_(rig), server_(mcp::newServer(rig.browser, rig.settings)) {}

  // One call with one group on the tab, ending with its output.
  void Call(const browser::TabPtr& tab, const std::string& actions, std::string_view output = "snapshot") {
    auto arguments = boost::json::parse(
        fmt::format(R"({{"tabs":[{{"tab":"{}","output":"{}","actions":[{}]}}]}})", tab->ID(), output, actions));
    auto result = server_->HandleToolCall(rig_.Ctx(), arguments);
    if (result.isError) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
  }

 private:
  bench::BrowserRig& rig_;
  std::shared_ptr<mcp::Server> server_;
};

std::string action(std::string_view name, std::string_view id, std::string_view extra = {}) {
  return fmt::format(R"({{"reason":"bench","action":"{}","id":"{}"{}}})", name, id, extra);
}

Figure snapshotOnly(bench::BrowserRig& rig, Tool& tool, std::string what, const std::string& path, int runs) {
  auto scene = openScene(rig, path);
  const std::string wait = R"({"reason":"bench","action":"wait","duration":"1ms"})";
  auto figure = measure(std::move(what), runs, [&] { tool.Call(scene.tab, wait); },
                        [&] { bareCapture(scene.bare, scene.tab->TargetID()); });
  (void)rig.browser->CloseTab(rig.Ctx(), scene.tab->ID());
  return figure;
}

// A click, with the snapshot after it unless output is "none".
Figure click(bench::BrowserRig& rig, Tool& tool, std::string what, const std::string& path, std::string_view button,
             std::string_view finder, int runs, std::string_view output = "snapshot") {
  auto scene = openScene(rig, path);
  const auto id = bench::idOnLine(scene.snapshot, button);
  auto figure = measure(std::move(what), runs, [&] { tool.Call(scene.tab, action("click", id), output); },
                        [&] {
                          bareAct(scene.bare, finder, "");
                          if (output != "none") bareCapture(scene.bare, scene.tab->TargetID());
                        });
  (void)rig.browser->CloseTab(rig.Ctx(), scene.tab->ID());
  return figure;
}

Figure checkout(bench::BrowserRig& rig, Tool& tool, int runs) {
  auto scene = openScene(rig, "/bench/checkout.html");
  const auto& page = scene.snapshot;
  const std::pair<const char*, const char*> fields[] = {{"Full name", "Ada Lovelace"},
                                                         {"Street", "12 St James's Square"},
                                                         {"City", "London"},
                                                         {"Postcode", "SW1Y 4JH"},
                                                         {"Phone", "+44 20 7946 0000"}};
  std::string actions;
  for (const auto& [label, text] : fields) {
    actions += action("type", bench::idOnLine(page, fmt::format(R"(textbox "{}")", label)),
                      fmt::format(R"(,"text":"{}")", text)) +
               ",";
  }
  actions += action("select", bench::idOnLine(page, R"(combobox "Country")"), R"(,"option":"United Kingdom")") + ",";
  actions += action("click", bench::idOnLine(page, R"(button "Continue to payment")"));
  const char* domIDs[] = {"name", "street", "city", "postcode", "phone"};
  auto figure = measure("checkout: 5 fields, a select, submit, snapshot", runs, [&] { tool.Call(scene.tab, actions); },
                        [&] {
                          bareCapture(scene.bare, scene.tab->TargetID());
                          for (const char* id : domIDs) {
                            bareAct(scene.bare, fmt::format("document.getElementById('{}')", id), "x");
                          }
                          bareAct(scene.bare, "document.querySelector('button')", "");
                          bareCapture(scene.bare, scene.tab->TargetID());
                        });
  (void)rig.browser->CloseTab(rig.Ctx(), scene.tab->ID());
  return figure;
}

// Our own work on a page's accessibility tree, fetched once: parsing,
// classification, identities and the snapshot text.
double ownProcessing(bench::BrowserRig& rig, const std::string& path, int runs) {
  auto scene = openScene(rig, path);
  auto nodes = orExit(snapshot::fetchAXNodes(scene.bare), "fetching the tree");
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    times.push_back(elapsedMs([&] {
      auto snapshot = orExit(snapshot::newPageSnapshot("http://127.0.0.1/", "Bench", "document", nodes,
                                                        snapshot::SnapshotDefault),
                              "building the snapshot");
      (void)snapshot.Filtered({});
    }));
  }
  (void)rig.browser->CloseTab(rig.Ctx(), scene.tab->ID());
  return median(times);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  auto rig = bench::startRig(std::chrono::minutes(30));
  Tool tool(rig);
  constexpr int kRuns = 20;
  std::vector<Figure> figures = {
      snapshotOnly(rig, tool, "snapshot of a quiet sign-in form", "/bench/login.html", kRuns),
      snapshotOnly(rig, tool, "snapshot of a sign-in form in an iframe", "/bench/framed_login.html", kRuns),
      click(rig, tool, "click on a still button, snapshot", "/actions/links.html", R"(button "Again")",
            "document.getElementById('again')", kRuns),
      checkout(rig, tool, kRuns),
      snapshotOnly(rig, tool, "table of 3,000 to act on: snapshot", "/large/table.html?rows=1500", kRuns),
      click(rig, tool, "table of 3,000 to act on: click", "/large/table.html?rows=1500", R"(button "Archive 700")",
            "document.querySelectorAll('button')[699]", kRuns, "none"),
      click(rig, tool, "table of 3,000 to act on: click, snapshot", "/large/table.html?rows=1500",
            R"(button "Archive 700")", "document.querySelectorAll('button')[699]", kRuns),
      snapshotOnly(rig, tool, "table of 20,000 to act on: snapshot", "/large/table.html", 5),
  };
  for (const auto& f : figures) {
    fmt::print("{:<48} {:>8.0f} ms   floor {:>7.0f} ms\n", f.what, f.ours, f.floor);
  }
  const std::pair<const char*, const char*> shares[] = {{"sign-in form", "/bench/login.html"},
                                                        {"table of 3,000", "/large/table.html?rows=1500"},
                                                        {"table of 20,000", "/large/table.html"}};
  for (const auto& [what, path] : shares) {
    fmt::print("our own processing of a snapshot, {}: {:.1f} ms\n", what, ownProcessing(rig, path, 5));
  }
  (void)rig.browser->Close();
  return 0;
}
