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
using bench::or_exit;
namespace {

using namespace std::chrono_literals;

constexpr int kConversions = 20;
constexpr int kCalls = 10;
constexpr std::string_view kArticle = "/filters/article.html";
constexpr std::string_view kArticleBase = "http://127.0.0.1/filters/article.html";

double elapsed_ms(const std::function<void()>& fn) { return bench::elapsed_us(fn) / 1000; }

std::string readFixture(std::string_view path) {
  std::ifstream in(test::fixtures_dir().string() + std::string(path), std::ios::binary);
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
  auto document = or_exit(page.Call("DOM.getDocument", {{"depth", 1}}), "reading the document");
  for (const auto& child : devtools::field(devtools::object_field(document, "root"), "children").as_array()) {
    if (devtools::string_field(child, "nodeName") == "HTML") {
      return static_cast<int>(devtools::number_field(child, "backendNodeId"));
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
  std::size_t markdown_bytes = 0;
  for (int run = 0; run < kConversions; ++run) {
    conversions.push_back(elapsed_ms([&] { markdown_bytes = or_exit(markdown::toMarkdown(html, kArticleBase), "converting").size(); }));
  }
  fmt::print("conversion of the {} byte article to {} bytes of Markdown: median {:.1f} ms, {:.1f} MB/s ({} runs)\n",
             html.size(), markdown_bytes, median(conversions), megabytesPerSecond(html.size(), median(conversions)),
             kConversions);

  auto rig = bench::start_rig(10min);
  const auto& ctx = rig.ctx();
  auto tab = or_exit(rig.browser->OpenTab(ctx, rig.fixtures.url(kArticle)), "opening").first;
  auto page = or_exit(rig.raw->PageFromTarget(ctx, tab->targetID()), "attaching").WithContext(ctx);
  const int root = htmlElement(page);
  auto server = mcp::NewServer(rig.browser, rig.settings);
  auto call = [&](std::string_view filters) {
    auto arguments =
        boost::json::parse(fmt::format(R"({{"tabs":[{{"tab":"{}","output":"markdown"{}}}]}})", tab->ID(), filters));
    return [&server, &ctx, arguments] {
      auto result = server->handleToolCall(ctx, arguments);
      if (result.is_error) std::fprintf(stderr, "call failed: %s\n", result.content.front().text.c_str());
    };
  };
  auto whole = call("");
  auto scoped = call(R"(,"excludeAXScope":["navigation"])");

  std::vector<double> through_tool, through_tab, through_scopes, snapshots, bare;
  std::size_t live_bytes = 0;
  for (int run = 0; run < kCalls; ++run) {
    through_tool.push_back(elapsed_ms(whole));
    through_tab.push_back(elapsed_ms([&] { or_exit(tab->Extract(ctx, false, {}), "extracting"); }));
    through_scopes.push_back(elapsed_ms(scoped));
    snapshots.push_back(elapsed_ms([&] { or_exit(tab->Snapshot(ctx, snapshot::SnapshotDefault, {}), "taking a snapshot"); }));
    bare.push_back(elapsed_ms([&] {
      auto reply = or_exit(page.Call("DOM.getOuterHTML", {{"backendNodeId", root}}), "reading outer HTML");
      live_bytes = devtools::string_field(reply, "outerHTML").size();
    }));
  }
  fmt::print("markdown output through the tool: median {:.1f} ms; bare DOM.getOuterHTML of the {} byte document: "
             "median {:.1f} ms; ratio {:.1f} ({} runs)\n",
             median(through_tool), live_bytes, median(bare), median(through_tool) / median(bare), kCalls);
  fmt::print("  of which the tab's Extract (settle wait, HTML read, conversion): median {:.1f} ms\n",
             median(through_tab));
  fmt::print("markdown output with excludeAXScope navigation (a snapshot, then one outer HTML read per kept part): "
             "median {:.1f} ms; a snapshot output of the page for comparison: median {:.1f} ms\n",
             median(through_scopes), median(snapshots));
  (void)rig.browser->Close();
  return 0;
}
