// Markdown as a reader of the page gets it, on real Chromium: what the page
// hides is not read, every link and image target is absolute, layout tables
// keep their rows together, and a section is found by the words its heading
// begins with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "browser/tabwright/snapshot_ids.h"
#include "browser/browser_fixture.h"
#include "support/fenced_answer.h"
#include "tabwright/mcp/server.h"

namespace ovrin::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The targets of the Markdown's links and images that are not absolute
// http URLs.
std::vector<std::string> notAbsolute(std::string_view markdown) {
  std::vector<std::string> found;
  for (auto at = markdown.find("]("); at != std::string_view::npos; at = markdown.find("](", at + 2)) {
    auto target = markdown.substr(at + 2, 40);
    if (!target.starts_with("http://") && !target.starts_with("https://") && !target.starts_with("<http")) {
      found.emplace_back(target);
    }
  }
  return found;
}

class MarkdownReadingTest : public TabwrightTest {
 protected:
  std::string markdown(const browser::TabPtr& tab, const snapshot::OutputFilter& filter = {}) {
    auto got = tab->Extract(ctx(), false, filter);
    EXPECT_TRUE(got) << got.error().Message();
    return got.value_or("");
  }
};

TEST_F(MarkdownReadingTest, WhatThePageHidesIsNotRead) {
  auto tab = open("/reading/hidden.html");
  ASSERT_TRUE(tab);
  const std::pair<std::string_view, snapshot::OutputFilter> readings[] = {
      {"the whole page", {}},
      // Each kept part read on its own: the skip link and the menu too.
      {"the page without its heading", {.excludeAXScope = {"heading"}}},
      {"the main landmark", {.includeAXScope = {"main"}}},
  };
  // The parser's own insertions are counted until here.
  eval(tab, "window.mutations = 0");
  for (const auto& [reading, filter] : readings) {
    auto text = markdown(tab, filter);
    for (const auto& shown : {std::string("Visible text"), std::string("screen reader text"),
                              std::string("shown again"), std::string("Also for screen readers"),
                              std::string("End of the text"), std::string("![far below]("),
                              // What stays around a hidden part keeps its text as text, its attributes too.
                              fmt::format("Markup as text: \\<b>bold\\</b> & co. [Kept link]({})", url("/reading/kept.html"))}) {
      EXPECT_THAT(text, HasSubstr(shown)) << reading << ":\n" << text;
    }
    for (const auto* hidden : {"Skip to content", "Menu link", "Popup text", "hidden attribute text",
                               "aria hidden text", "Veiled text", "veiled image", "menu text", "hidden part"}) {
      EXPECT_THAT(text, Not(HasSubstr(hidden))) << reading << ":\n" << text;
    }
  }
  // The HTML stays as the page has it.
  auto html = tab->Extract(ctx(), true, {});
  ASSERT_TRUE(html) << html.error().Message();
  for (const auto* kept : {"Skip to content", "Menu link", "aria hidden text", "href=\"/menu.html\""}) {
    EXPECT_THAT(*html, HasSubstr(kept));
  }
  // Reading changed nothing on the page and loaded nothing it had not.
  EXPECT_EQ(eval(tab, "window.mutations"), "0");
  EXPECT_EQ(server().RequestCount("/reading/far-below.png"), 0);
}

TEST_F(MarkdownReadingTest, EveryTargetIsAbsolute) {
  auto tab = open("/reading/docs/links.html");
  ASSERT_TRUE(tab);
  auto text = markdown(tab);
  const auto page = url("/reading/docs/links.html");
  for (const auto& link : {
           fmt::format("[Fragment]({}#usage)", page),
           fmt::format("[Empty]({})", page),
           fmt::format("[Up]({})", url("/reading/index.html")),
           fmt::format("[Relative]({})", url("/reading/docs/guide/start.html?step=1")),
           fmt::format("[Rooted]({})", url("/root.html")),
           std::string("[Absolute](https://example.org/x)"),
           fmt::format("[Spaced]({})", url("/reading/docs/a%20b.html")),
           fmt::format("![Diagram]({})", url("/reading/docs/img/diagram.png")),
           std::string(", Script, "),
           std::string(" No source"),
       }) {
    EXPECT_THAT(text, HasSubstr(link)) << text;
  }
  EXPECT_THAT(notAbsolute(text), ::testing::IsEmpty()) << text;
  // A link inside a frame resolves against the frame's own document.
  auto next = idOf(snapshot(tab), "link \"Next page\"");
  EXPECT_EQ(markdown(tab, {.includeElementIDs = {next}}),
            fmt::format("[Next page]({})\n", url("/reading/frames/next.html")));
}

TEST_F(MarkdownReadingTest, LayoutTableRowsStayTogether) {
  auto tab = open("/reading/layout_table.html");
  ASSERT_TRUE(tab);
  auto text = markdown(tab);
  for (const auto* part : {"Forms the engine accepts.\n\n**Single characters:**\n\n`.` \u2014 any character\n\n"
                           "`[xyz]` \u2014 character class\n\n`i` \u2014 case-insensitive\n\n"
                           "`m` \u2014 multi-line mode\n",
                           "| Flag | Default |\n| --- | --- |\n| `s` | false |\n"}) {
    EXPECT_THAT(text, HasSubstr(part)) << text;
  }
}

// A documentation page as an agent reads it through the tool: every row
// whole, every link open-able, no hidden menu, a section by its first words.
TEST_F(MarkdownReadingTest, AReferencePageReadsAsItsReaderSeesIt) {
  auto tab = open("/reading/manual.html");
  ASSERT_TRUE(tab);
  auto server = mcp::newServer(browserPtr(), settings(), {});
  auto read = [&](std::string_view filters) {
    auto args = fmt::format(R"({{"tabs":[{{"tab":"{}","output":"markdown"{}}}]}})", tab->ID(), filters);
    auto answer = server->HandleToolCall(ctx(), boost::json::parse(args)).content.front().text;
    auto texts = fencedTexts(answer);
    return texts.empty() ? answer : texts.front();
  };
  auto page = read("");
  for (const auto& part : {
           std::string("`_.identity` \u2014 the value itself"),
           std::string("`{a: 1}` \u2014 whether the value matches the object"),
           std::string("| Function | Since |"),
           fmt::format("[map]({})", url("/reading/manual.html#map")),
           fmt::format("[Annotated source]({})", url("/reading/docs/tallow.html")),
           fmt::format("[change log]({})", url("/changelog.html")),
           fmt::format("![Tallow.js logo]({})", url("/reading/images/logo.png")),
           std::string("Rated three stars."),
           std::string("Dark mode"),
       }) {
    EXPECT_THAT(page, HasSubstr(part)) << page;
  }
  for (const auto* hidden : {"Open menu", "Skip to the documentation", "\u2605", "\u00b6", "javascript"}) {
    EXPECT_THAT(page, Not(HasSubstr(hidden))) << page;
  }
  EXPECT_THAT(notAbsolute(page), ::testing::IsEmpty()) << page;

  auto collections = read(R"(,"section":"Collection Functions")");
  EXPECT_TRUE(collections.starts_with("## Collection Functions (Arrays or Objects)\n")) << collections;
  EXPECT_THAT(collections, HasSubstr("### Iteratee shorthands")) << collections;
  EXPECT_THAT(collections, Not(HasSubstr("Array Functions"))) << collections;
  EXPECT_THAT(read(R"(,"section":"array")"),
              HasSubstr("no heading matching \\\"array\\\"; headings that begin with it: Array Functions, Array Helpers; "
                        "other headings: Collection Functions (Arrays or Objects), Iteratee shorthands"));
}

}  // namespace
}  // namespace ovrin::test
