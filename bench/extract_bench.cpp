// Page extraction on a documentation article of about 1 MB
// (tests/fixtures/filters/article.html, written by make_article.py there):
//  - the Markdown conversion alone, in MB/s;
//  - a group's markdown output through the tool (its settle wait, the page
//    HTML read, the conversion and the rendering of the answer) against the
//    bare DOM.getOuterHTML round trip of the same document on a connection
//    of its own, in alternation, with the tab's Extract alone beside it;
//  - the same output scoped by an exclude selector, which reads the page
//    through its accessibility snapshot, beside a snapshot output.
// Starts its own headless Chromium.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "bench_support.h"
#include "browser_rig.h"
#include "devtools/json_fields.h"
#include "markdown/markdown.h"
#include "tabwright/mcp/server.h"

namespace ovrin {

using bench::median;
using bench::orExit;
namespace {

using namespace std::chrono_literals;

constexpr int kConversions = 20;
constexpr int kCalls = 10;
constexpr std::string_view kArticle = "/filters/article.html";
constexpr std::string_view kArticleBase = "http://127.0.0.1/filters/article.html";

double elapsedMs(const std::function<void()>& fn) { return bench::elapsedUs(fn) / 1000; }

std::string readFixture(std::string_view path) {
  std::ifstream in(test::fixturesDir().string() + std::string(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().empty()) {
    std::fprintf(stderr, "%s is missing or empty\n", std::string(path).c_str());
    std::exit(1);
  }
  return text.str();
}

double megabytesPerSecond(std::size_t bytes, double ms) { return static_cast<double>(bytes) / 1e6 / (ms / 1000); }

// The backend node of the document's html element, for the bare read.
int htmlElement(const devtools::Page& page) {
  auto document = orExit(page.Call("DOM.getDocument", {{"depth", 1}}), "reading the document");
  for (const auto& child : devtools::field(devtools::objectField(document, "root"), "children").as_array()) {
    if (devtools::stringField(child, "nodeName") == "HTML") {
      return static_cast<int>(devtools::numberField(child, "backendNodeId"));
    }
  }
  std::fprintf(stderr, "the document has no html element\n");
  std::exit(1);
}

}  // namespace
}  // namespace ovrin

int main() {
  using namespace ovrin;
  const std::string html = readFixture(kArticle);
  std::vector<double> conversions;
  std::size_t markdownBytes = 0;
  for (int run = 0; run < kConversions; ++run) {
    conversions.push_back(elapsedMs([&] { markdownBytes = orExit(markdown::toMarkdown(html, kArticleBase), "converting").size(); }));
  }
  fmt::print("conversion of the {} byte article to {} bytes of Markdown: median {:.1f} ms, {:.1f} MB/s ({} runs)\n",
             html.size(), markdownBytes, median(conversions), megabytesPerSecond(html.size(), median(conversions)),
             kConversions);

  auto rig = bench::startRig(10min);
  const auto& ctx = rig.Ctx();
  auto tab = orExit(rig.browser->OpenTab(ctx, rig.fixtures.URL(kArticle)), "opening").first;
  auto page = orExit(rig.raw->PageFromTarget(ctx, tab->TargetID()), "attaching").WithContext(ctx);
  const int root = htmlElement(page);
  auto server = mcp::newServer(rig.browser, rig.settings);
  auto call = [&](std::string_view filters) {
    auto arguments =
        boost::json::parse(fmt::format(R"({{"tabs":[{{"tab":"{}","output":"markdown"{}}}]}})", tab->ID(), filters));
    return [&server, &ctx, arguments] {
      auto result = server->HandleToolCall(ctx, arguments);
      if (result.isError) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
    };
  };
  auto whole = call("");
  auto scoped = call(R"(,"excludeAXScope":["navigation"])");

  std::vector<double> throughTool, throughTab, throughScopes, snapshots, bare;
  std::size_t liveBytes = 0;
  for (int run = 0; run < kCalls; ++run) {
    throughTool.push_back(elapsedMs(whole));
    throughTab.push_back(elapsedMs([&] { orExit(tab->Extract(ctx, false, {}), "extracting"); }));
    throughScopes.push_back(elapsedMs(scoped));
    snapshots.push_back(elapsedMs([&] { orExit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "taking a snapshot"); }));
    bare.push_back(elapsedMs([&] {
      auto reply = orExit(page.Call("DOM.getOuterHTML", {{"backendNodeId", root}}), "reading outer HTML");
      liveBytes = devtools::stringField(reply, "outerHTML").size();
    }));
  }
  fmt::print("markdown output through the tool: median {:.1f} ms; bare DOM.getOuterHTML of the {} byte document: "
             "median {:.1f} ms; ratio {:.1f} ({} runs)\n",
             median(throughTool), liveBytes, median(bare), median(throughTool) / median(bare), kCalls);
  fmt::print("  of which the tab's Extract (settle wait, HTML read, conversion): median {:.1f} ms\n",
             median(throughTab));
  fmt::print("markdown output with excludeAXScope navigation (a snapshot, then one outer HTML read per kept part): "
             "median {:.1f} ms; a snapshot output of the page for comparison: median {:.1f} ms\n",
             median(throughScopes), median(snapshots));
  (void)rig.browser->Close();
  return 0;
}
