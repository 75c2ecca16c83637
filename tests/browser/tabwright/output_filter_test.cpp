// Output filters and Markdown and HTML outputs on real Chromium, through the
// tool as agents call it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "browser/browser_fixture.h"
#include "browser/tabwright/snapshot_ids.h"
#include "support/fenced_answer.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/mcp/server.h"

namespace ovrin::test {
namespace {

namespace json = boost::json;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kPage = "/filters/page.html";

// A group's page output, or its error.
struct GroupOutput {
  std::string text;  // as fenced: without line feeds at either end
  std::string error;
};

// Filters are tested on two paths: through the tool's JSON answer with output() and text(), and
// directly on tab_ where a test needs the full snapshot or the type of an error. Both act on the
// one tab opened in SetUp, so element IDs read by one call stay usable in the next.
class OutputFilterTest : public TabwrightTest {
 protected:
  void SetUp() override {
    TabwrightTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only; without this check the
    // lines below would run on a fixture that is not ready.
    if (HasFatalFailure()) return;
    // The server gets the fixture's own browser, so the ID of the tab opened next names a tab it
    // can find.
    server_ = mcp::newServer(browserPtr(), settings(), {});
    tab_ = open(kPage);
    ASSERT_TRUE(tab_);
  }

  // One group on the page's tab; filters are the group's filter fields as
  // JSON members, each with a leading comma.
  GroupOutput output(std::string_view kind, std::string_view filters = "") {
    // Doubled braces are literal ones to fmt. The filters go in as raw JSON right after the
    // output's value, hence their leading comma: kind html without filters gives
    // {"tabs":[{"tab":"ID","output":"html"}]}.
    auto args = fmt::format(R"({{"tabs":[{{"tab":"{}","output":"{}"{}}}]}})", tab_->ID(), kind, filters);
    auto result = server_->HandleToolCall(ctx(), json::parse(args));
    const auto& answer = result.content.front().text;
    EXPECT_FALSE(result.isError) << answer;
    auto parsed = parseFencedAnswer(answer);
    EXPECT_TRUE(parsed) << parsed.error().Message();
    // EXPECT does not leave the function, so a failed parse falls back to one empty group: the
    // lookups below then give empty strings instead of throwing.
    const auto whole = parsed.value_or(json::object{{"tabs", json::array{json::object{}}}});
    const auto& group = whole.at("tabs").at(0).as_object();
    // A key the group does not have reads as an empty string, so an absent output and an empty one
    // look the same to the tests.
    auto text = [&](std::string_view key) {
      const auto* found = group.if_contains(key);
      return found != nullptr ? std::string(found->as_string()) : std::string();
    };
    return {.text = text("output"), .error = text("error")};
  }

  // For filters that must succeed; a test that expects a group error calls output() instead.
  std::string text(std::string_view kind, std::string_view filters = "") {
    auto out = output(kind, filters);
    EXPECT_EQ(out.error, "") << filters;
    return out.text;
  }

  // A Markdown link to a fixture page, its target absolute.
  std::string link(std::string_view text, std::string_view path) const { return fmt::format("[{}]({})", text, url(path)); }

  std::shared_ptr<mcp::Server> server_;
  browser::TabPtr tab_;
};

TEST_F(OutputFilterTest, IncludedIDsInsideAnIncludedScopeAreNotRepeated) {
  auto page = text("snapshot");
  auto buy = idOf(page, "button \"Buy basic\"");
  auto mainOnly = text("snapshot", R"(,"includeAXScope":["main"])");
  // The scope's root starts at column zero, whatever its depth on the page.
  EXPECT_TRUE(mainOnly.starts_with(fmt::format("[{}] main\n", idOf(page, " main\n")))) << mainOnly;
  EXPECT_THAT(mainOnly, HasSubstr("iframe \"Help\"")) << mainOnly;
  EXPECT_THAT(mainOnly, Not(HasSubstr("navigation \"Site\""))) << mainOnly;
  // The button already lies in main, so adding its ID must change nothing, not even repeat its
  // line.
  EXPECT_EQ(text("snapshot", fmt::format(R"(,"includeElementIds":["{}"],"includeAXScope":["main"])", buy)), mainOnly);
  EXPECT_EQ(text("snapshot", fmt::format(R"(,"includeElementIds":["{}"])", buy)),
            fmt::format("[{}] button \"Buy basic\"", buy));
  // The button lies inside the region; the regions come in document order.
  auto regions = text("snapshot", fmt::format(R"(,"includeElementIds":["{}"],"includeAXScope":["navigation:Footer","region:Pricing"])", buy));
  EXPECT_TRUE(regions.starts_with(fmt::format("[{}] region \"Pricing\"\n", idOf(page, "region \"Pricing\""))))
      << regions;
  // First and last occurrence at the same place: the button is written once, under its region, and
  // not again for its own ID.
  EXPECT_EQ(regions.find("Buy basic"), regions.rfind("Buy basic")) << regions;
  // The region's child keeps its two spaces of indentation relative to the region, and the next
  // scope's root follows at column zero.
  EXPECT_THAT(regions, HasSubstr(fmt::format("  [{}] button \"Compare plans\"\n[{}] navigation \"Footer\"\n",
                                             idOf(page, "Compare plans"), idOf(page, "navigation \"Footer\""))))
      << regions;
}

TEST_F(OutputFilterTest, AnExcludedNavigationStaysInsideFrames) {
  auto page = text("snapshot");
  // Shows the navigation is there without the filter, so that its absence below is the filter's
  // doing.
  ASSERT_THAT(page, HasSubstr("navigation \"Site\""));
  auto kept = text("snapshot", R"(,"excludeAXScope":["navigation"])");
  EXPECT_THAT(kept, Not(HasSubstr("navigation \"Site\""))) << kept;
  EXPECT_THAT(kept, Not(HasSubstr("navigation \"Footer\""))) << kept;
  EXPECT_THAT(kept, HasSubstr("navigation \"Help links\"")) << kept;
  EXPECT_THAT(kept, HasSubstr("button \"Order\"")) << kept;
}

// The whole page's snapshot leaves out the options of the collapsed combobox; naming the combobox
// by ID brings them out, with the chosen one marked.
TEST_F(OutputFilterTest, AnIncludedCollapsedComboboxShowsItsOptions) {
  auto page = text("snapshot");
  EXPECT_THAT(page, Not(HasSubstr("option \"Norway\"")));
  auto country = idOf(page, "combobox \"Country\"");
  auto combobox = text("snapshot", fmt::format(R"(,"includeElementIds":["{}"])", country));
  EXPECT_THAT(combobox, HasSubstr("option \"Canada\" selected")) << combobox;
  EXPECT_THAT(combobox, HasSubstr("option \"Norway\"")) << combobox;
}

TEST_F(OutputFilterTest, AnUnmatchedIncludeScopeGivesAnEmptyOutput) {
  for (auto kind : {"snapshot", "markdown", "html"}) {
    // The page has a region "Pricing" and a main, so both entries miss by their case alone: roles
    // and names are compared case-sensitively, and a miss is an empty output, not an error.
    auto out = output(kind, R"(,"includeAXScope":["region:pricing","Main"])");
    EXPECT_EQ(out.error, "") << kind;
    EXPECT_EQ(out.text, "") << kind;
  }
}

TEST_F(OutputFilterTest, SectionThenMatchOnSnapshotLines) {
  // Unlike a scope, a section is found whatever its case and the blanks around it: " pricing "
  // finds the heading "Pricing".
  auto pricing = text("snapshot", R"(,"section":" pricing ")");
  // The section runs through its level 3 subheading "Details" and ends before "Usage", a heading
  // of its own level.
  EXPECT_THAT(pricing, HasSubstr("heading[3] \"Details\"")) << pricing;
  EXPECT_THAT(pricing, HasSubstr("button \"Compare plans\"")) << pricing;
  EXPECT_THAT(pricing, Not(HasSubstr("Usage"))) << pricing;
  // The section's lines that match, as the section shows them.
  auto page = text("snapshot");
  // The match is applied within the section, so buttons elsewhere on the page stay out, and the
  // lines keep the section's indentation of four spaces.
  EXPECT_EQ(text("snapshot", R"(,"section":"pricing","match":"button")"),
            fmt::format("    [{}] button \"Buy basic\"\n    [{}] button \"Compare plans\"", idOf(page, "button \"Buy basic\""),
                        idOf(page, "button \"Compare plans\"")));
  // The error lists the page's headings, so that the caller can pick one that exists.
  EXPECT_EQ(output("snapshot", R"(,"section":"Nowhere")").error,
            "snapshot output failed: no heading matching \"Nowhere\"; headings: Filters page, Pricing, Details, Usage");
}

TEST_F(OutputFilterTest, MarkdownOfTheWholePage) {
  auto markdown = text("markdown");
  for (const auto& part : {std::string("# Filters page\n"), link("Home", "/filters/page.html"),
                           std::string("Intro text with *emphasis*."), std::string("## Pricing\n"),
                           std::string("### Details\n"), std::string("```\n# Usage\nrun --fast\n```"),
                           link("Terms", "/filters/terms.html")}) {
    EXPECT_THAT(markdown, HasSubstr(part)) << markdown;
  }
  // The code block checked above also holds a line "# Usage"; the section must start at the real
  // heading and not at that line.
  auto usage = text("markdown", R"(,"section":"usage")");
  EXPECT_TRUE(usage.starts_with("## Usage\n")) << usage;
  EXPECT_THAT(usage, HasSubstr(link("like this", "/filters/run.html"))) << usage;
}

TEST_F(OutputFilterTest, MarkdownWithoutNavigationHoldsNoNavigationLinks) {
  auto markdown = text("markdown", R"(,"excludeAXScope":["navigation"])");
  for (const auto* gone : {"Home", "Docs", "Terms"}) EXPECT_THAT(markdown, Not(HasSubstr(gone))) << markdown;
  for (const auto& kept : {std::string("# Filters page"), std::string("Plans start at 5 EUR"),
                           link("like this", "/filters/run.html")}) {
    EXPECT_THAT(markdown, HasSubstr(kept)) << markdown;
  }
  // A selector that matches nothing leaves the whole page.
  EXPECT_EQ(text("markdown", R"(,"excludeAXScope":["banner"])"), text("markdown"));
}

TEST_F(OutputFilterTest, AnElementInsideASameOriginFrameByItsDottedID) {
  auto page = text("snapshot");
  auto ask = idOf(page, "button \"Ask a question\"");
  // An ID with a dot belongs to an element inside a frame; without one the test would not cover
  // frames.
  ASSERT_NE(ask.find('.'), std::string::npos) << page;
  // The exclude scope names the button's own role, yet the button asked for by ID must still come
  // out.
  auto filter = fmt::format(R"(,"includeElementIds":["{}"],"excludeAXScope":["button"])", ask);
  EXPECT_EQ(text("html", filter), "<button type=\"button\">Ask a question</button>");
  EXPECT_EQ(text("markdown", filter), "Ask a question");
}

TEST_F(OutputFilterTest, TextRunsAndHeadingsByIDAndSectionsRefusedForHTML) {
  auto full = tab_->Snapshot(ctx(), snapshot::SnapshotFull, {});
  ASSERT_TRUE(full) << full.error().Message();
  auto run = idOf(*full, "text \"Plans start at 5 EUR <net> & up.\"");
  auto heading = idOf(*full, "heading[2] \"Usage\"");
  // The second argument chooses the format: false gives Markdown, true HTML. The two elements come
  // out as separate blocks with a blank line between them.
  auto markdown = tab_->Extract(ctx(), false, {.includeElementIDs = {run, heading}});
  ASSERT_TRUE(markdown) << markdown.error().Message();
  // The text run stays text, not markup.
  EXPECT_EQ(*markdown, "Plans start at 5 EUR \\<net> & up.\n\n## Usage\n");

  // With both fields set, the refusal names section alone.
  auto html = tab_->Extract(ctx(), true, {.match = "(", .section = "Usage"});
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error().Message(), "section is not supported for html output; use snapshot or markdown");

  // The lookup happens while HTML is extracted, for Markdown too, hence the prefix of the message;
  // the error's type must still be recognisable behind that prefix.
  auto missing = tab_->Extract(ctx(), false, {.includeElementIDs = {"0000000"}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is<browser::NoElement>(missing.error())) << missing.error().Message();
  EXPECT_TRUE(missing.error().Message().starts_with("extracting HTML: no element with id \"0000000\""));
}

}  // namespace
}  // namespace ovrin::test
