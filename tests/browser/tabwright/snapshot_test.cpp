#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "browser/tabwright/snapshot_ids.h"
#include "browser/browser_fixture.h"
#include "browser/devtools_relay.h"
#include "devtools/base64.h"
#include "devtools/jpeg.h"
#include "support/error_text.h"
#include "support/wait.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/mcp/verbs/element_verbs.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The element ids that lead the lines of a snapshot text.
std::vector<std::string> idsIn(std::string_view text) {
  std::vector<std::string> ids;
  while (!text.empty()) {
    auto line = text.substr(0, text.find('\n'));
    // The added 1 takes the newline as well. A last line without one is covered by min, which
    // leaves text empty and ends the loop.
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    // An empty line or one of spaces gives npos, which min turns into the whole length; what is
    // left then fails the bracket test.
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ')));
    // In "[abc1234] link" the closing bracket is at 8, so 7 characters from position 1 give
    // abc1234.
    if (line.starts_with('[')) ids.emplace_back(line.substr(1, line.find(']') - 1));
  }
  return ids;
}

class SnapshotTest : public TabwrightTest {
 protected:
  // Resolving an id to a live element, through the element screenshot.
  Result<std::string> resolve(const browser::TabPtr& tab, std::string id) {
    return mcp::screenshot(ctx(), *tab, {.element = std::move(id)});
  }
};

TEST_F(SnapshotTest, ShowsWhatAgentsActOnWithIDs) {
  auto tab = open("/snapshot/shop.html");
  ASSERT_TRUE(tab);
  auto text = snapshot(tab);
  for (const auto* line :
       {"navigation \"Main\"\n", "link \"Home\" url=\"/snapshot/shop.html\"\n",
        "link \"Deals\" url=\"/snapshot/shop.html\"\n",
        "link \"Docs\" url=\"https://docs.example.test/a/very/long...\"\n", "heading[1] \"Snapshot shop\"",
        "button \"Add to cart\"\n", "textbox \"Email\" required\n", "checkbox \"Remember me\" checked\n",
        "combobox \"Country\" value=\"United States\"", "slider \"Volume\" value=\"500000\" min=0 max=1e+06\n",
        "button \"Pay\" disabled\n", "button \"More\" haspopup=menu collapsed\n", "row \"Name | Role\"\n",
        "status \"3 items in cart\"\n"}) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  EXPECT_THAT(text, Not(HasSubstr("Everything you need")));
  EXPECT_THAT(text, Not(HasSubstr("Jane Doe")));
  EXPECT_THAT(text, Not(HasSubstr("United States\" selected")));  // the collapsed select hides its options
  EXPECT_THAT(text, Not(HasSubstr("About us")));                  // an article of text only
  for (const auto& id : idsIn(text)) EXPECT_EQ(id.size(), 7u) << id;
  auto both = idsIn(text);
  EXPECT_EQ(std::set<std::string>(both.begin(), both.end()).size(), both.size()) << "ids repeat:\n" << text;

  auto full = snapshot(tab, snapshot::SnapshotFull);
  EXPECT_THAT(full, HasSubstr("Everything you need, shipped fast."));
  EXPECT_THAT(full, HasSubstr("About us"));
  auto interactive = snapshot(tab, snapshot::SnapshotInteractive);
  EXPECT_THAT(interactive, Not(HasSubstr("heading")));
  EXPECT_THAT(interactive, HasSubstr("button \"Pay\" disabled\n"));
  // Ids do not depend on the mode.
  EXPECT_EQ(idOf(interactive, "button \"Pay\""), idOf(text, "button \"Pay\""));
}

TEST_F(SnapshotTest, IDsSurviveReRendersAndDieWithTheDocument) {
  auto tab = open("/snapshot/rerender.html");
  ASSERT_TRUE(tab);
  auto first = snapshot(tab);
  EXPECT_EQ(snapshot(tab), first);
  eval(tab, "rerender()");
  EXPECT_EQ(snapshot(tab), first);

  eval(tab, "renameOuter()");
  auto outer = snapshot(tab);
  EXPECT_EQ(idOf(outer, "link \"One\""), idOf(first, "link \"One\""));
  EXPECT_EQ(idOf(outer, "link \"Two\""), idOf(first, "link \"Two\""));
  eval(tab, "renameInner()");
  auto inner = snapshot(tab);
  EXPECT_NE(idOf(inner, "link \"One\""), idOf(first, "link \"One\""));
  EXPECT_NE(idOf(inner, "link \"Two\""), idOf(first, "link \"Two\""));

  ASSERT_TRUE(mcp::reload(ctx(), *tab));
  auto reloaded = idsIn(snapshot(tab));
  ASSERT_FALSE(reloaded.empty());
  for (const auto& id : idsIn(first)) EXPECT_THAT(reloaded, Not(::testing::Contains(id)));
}

TEST_F(SnapshotTest, APageStillBuildingItsContentIsWaitedFor) {
  auto tab = open("/actions/building.html");
  ASSERT_TRUE(tab);
  // The test does no polling of its own, so the waiting has to happen inside OpenTab or Snapshot.
  auto page = snapshot(tab);
  EXPECT_THAT(page, HasSubstr(R"(link "Result 15")")) << page;
}

// The button is away when the id is first looked for, and back only once
// that look has missed it: the lookup tries again and finds it.
TEST_F(SnapshotTest, AnIDIsFoundWhenItsElementComesBackInTime) {
  auto relayed = relayedTab("/snapshot/rerender.html");
  ASSERT_TRUE(relayed.tab);
  const auto& relay = *relayed.relay;
  const auto& tab = relayed.tab;
  auto text = snapshot(tab, snapshot::SnapshotFull);
  auto button = idOf(text, "button \"Always here\"");
  // The same page through the fixture's own connection, which the lookup does not hold up.
  auto beside = browser().Tab(ctx(), tab->ID());
  ASSERT_TRUE(beside) << beside.error().Message();

  eval(tab, "takeAway()");
  const auto before = static_cast<std::size_t>(std::ranges::count_if(relay.Commands(), [](const RelayedCommand& command) {
    return command.method == "Accessibility.getFullAXTree" && command.answered;
  }));
  auto found = std::async(std::launch::async, [&] { return resolve(tab, button); });
  ASSERT_TRUE(relay.WaitAnswered("Accessibility.getFullAXTree", before + 1));
  eval(*beside, "bringBack()");
  auto resolved = found.get();
  EXPECT_TRUE(resolved) << resolved.error().Message();

  // A text run's id leads to the element holding the text.
  auto textRun = resolve(tab, idOf(text, "text \"One\""));
  EXPECT_TRUE(textRun) << textRun.error().Message();

  auto gone = resolve(tab, "0000000");
  ASSERT_FALSE(gone);
  ASSERT_TRUE(is<browser::NoElement>(gone.error())) << gone.error().Message();
  EXPECT_EQ(as<browser::NoElement>(gone.error())->id, "0000000");
}

TEST_F(SnapshotTest, SameOriginFramesShowBeneathTheirIframeWithDottedIDs) {
  auto tab = open("/snapshot/frames.html");
  ASSERT_TRUE(tab);
  auto text = snapshot(tab);
  auto frame = idOf(text, "iframe \"Checkout\"");
  auto number = idOf(text, "textbox \"Number\"");
  EXPECT_TRUE(number.starts_with(frame + ".")) << text;
  EXPECT_THAT(text, HasSubstr(fmt::format("[{}] iframe \"Checkout\"\n  [{}.", frame, frame)));
  auto found = resolve(tab, number);
  EXPECT_TRUE(found) << found.error().Message();
  EXPECT_FALSE(resolve(tab, frame + ".0000000"));
}

TEST_F(SnapshotTest, AnotherSitesFrameShowsMarkedAndItsElementsTakeActions) {
  auto other = FixtureServer::Start();
  ASSERT_TRUE(other) << other.error().Message();
  // Another host name is another site, which the browser renders in a process of its own.
  auto otherURL = fmt::format("http://localhost:{}/snapshot/frame_inner.html", other->Port());
  auto tab = open("/snapshot/frames.html?other=" + otherURL);
  ASSERT_TRUE(tab);
  auto text = snapshot(tab);
  auto frame = idOf(text, fmt::format("iframe \"localhost:{}\" (cross-origin)\n", other->Port()));
  // Both frames hold the form; the lines after the other site's iframe are its own.
  auto inside = text.substr(text.find(frame + "] iframe"));
  auto number = idOf(inside, "textbox \"Number\"");
  EXPECT_TRUE(number.starts_with(frame + ".")) << text;
  EXPECT_NE(idOf(text, "textbox \"Number\""), number);

  auto pay = idOf(inside, "button \"Pay now\"");
  EXPECT_EQ(tab->Extract(ctx(), true, {.includeElementIDs = {pay}}).value_or("<failed>"),
            R"(<button type="button" onclick="this.textContent = 'Paid'">Pay now</button>)");

  // Something of the page laid over the frame covers what is inside it.
  eval(tab, R"(document.body.insertAdjacentHTML('beforeend',
      '<div id="cookies" role="dialog" aria-label="Cookies" style="position:fixed;inset:0;background:#fff"></div>'))");
  EXPECT_THAT(test::errorText(mcp::click(ctx(), *tab, pay)), HasSubstr(R"(is covered by dialog "Cookies")"));
  eval(tab, "document.getElementById('cookies').remove()");

  ASSERT_TRUE(mcp::type(ctx(), *tab, number, "4242"));
  auto clicked = mcp::click(ctx(), *tab, pay);
  ASSERT_TRUE(clicked) << clicked.error().Message();
  EXPECT_EQ(clicked->desc, "button \"Pay now\"");
  auto full = snapshot(tab);
  auto after = full.substr(full.find(frame + "] iframe"));
  EXPECT_THAT(after, HasSubstr("textbox \"Number\" value=\"4242\""));
  EXPECT_THAT(after, HasSubstr("button \"Paid\""));
  other->Stop();
}

TEST_F(SnapshotTest, AFrameInsideAnotherSitesFrameIsReadActedInAndCapturedUntilItsFrameLeaves) {
  auto other = FixtureServer::Start();
  ASSERT_TRUE(other) << other.error().Message();
  // The page's site holds localhost's frame, which holds one of the page's
  // site again: each a process apart from the document around it.
  auto card = fmt::format("http://127.0.0.1:{}/snapshot/frame_card.html", other->Port());
  auto tab = open(fmt::format("/snapshot/frames.html?other=http://localhost:{}/snapshot/frame_nest.html?inner={}",
                              other->Port(), card));
  ASSERT_TRUE(tab);
  auto text = snapshot(tab);
  auto outer = idOf(text, fmt::format("iframe \"localhost:{}\" (cross-origin)\n", other->Port()));
  auto inner = idOf(text, "iframe \"Card\" (cross-origin)\n");
  auto save = idOf(text, "button \"Save card\"");
  EXPECT_TRUE(inner.starts_with(outer + ".")) << text;
  EXPECT_TRUE(save.starts_with(inner + ".")) << text;

  ASSERT_TRUE(mcp::type(ctx(), *tab, idOf(text, "textbox \"Card number\""), "4242"));
  auto clicked = mcp::click(ctx(), *tab, save);
  ASSERT_TRUE(clicked) << clicked.error().Message();
  auto after = snapshot(tab);
  EXPECT_THAT(after, HasSubstr("textbox \"Card number\" value=\"4242\""));
  auto saved = idOf(after, "button \"Saved\"");

  // Cut from the page's capture where the button shows: all of it, all blue.
  auto shot = mcp::screenshot(ctx(), *tab, {.element = saved});
  ASSERT_TRUE(shot) << shot.error().Message();
  auto image = devtools::decodeJPEG(devtools::base64Decode(*shot).value_or(""));
  ASSERT_TRUE(image) << image.error().Message();
  EXPECT_NEAR(image->width, 120, 2);
  EXPECT_NEAR(image->height, 40, 2);
  const auto centre = (static_cast<std::size_t>(image->height / 2) * image->width + image->width / 2) * 3;
  EXPECT_LT(image->pixels[centre], 60);
  EXPECT_GT(image->pixels[centre + 2], 200);

  // The outer frame goes to a third origin: what was inside it is gone, and
  // its ids say so rather than reach whatever now stands there.
  eval(tab, fmt::format("document.getElementById('other').src = 'http://127.0.0.1:{}/snapshot/frame_inner.html'",
                        other->Port()));
  ASSERT_TRUE(waitUntil([&] { return snapshot(tab).find("Save") == std::string::npos; }, 20s));
  auto stale = mcp::click(ctx(), *tab, saved);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(is<browser::NoElement>(stale.error())) << stale.error().Message();
  other->Stop();
}

TEST_F(SnapshotTest, FramesAreCapturedTenLevelsDown) {
  auto tab = open("/snapshot/nested.html");
  ASSERT_TRUE(tab);
  auto text = snapshot(tab);
  // Ten levels at two spaces each put 20 spaces before the bracket.
  EXPECT_THAT(text, HasSubstr(std::string(20, ' ') + "["));
  EXPECT_THAT(text, HasSubstr("button \"Level 10\"\n"));
  // Going past the depth limit is no error: the snapshot succeeds and leaves the deeper frame out.
  EXPECT_THAT(text, Not(HasSubstr("Level 11"))) << text;
}

// Reading must not change the page: a reload would ask the server again (a
// form's answer sent twice) and lose what the page shows now.
TEST_F(SnapshotTest, APageWithNothingToActOnIsReadAsItStandsWithoutReloading) {
  auto tab = open("/snapshot/static.html");
  ASSERT_TRUE(tab);
  ASSERT_TRUE(mcp::eval(ctx(), *tab, "document.querySelector('h1').textContent = 'Changed in place'"));
  EXPECT_THAT(snapshot(tab), ::testing::MatchesRegex("\\[[0-9a-f]{7}\\] heading\\[1\\] \"Changed in place\"\n"));

  auto missing = tab->Snapshot(ctx(), snapshot::SnapshotDefault, {.includeElementIDs = {"abcdef0"}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is<browser::NoElement>(missing.error())) << missing.error().Message();
  EXPECT_EQ(server().RequestCount("/snapshot/static.html"), 1);
}

// 10,000 rows with a link and a button each: a big but healthy admin page.
TEST_F(SnapshotTest, ALargePageShowsEveryRowAndKeepsTheConnection) {
  auto tab = open("/large/table.html");
  ASSERT_TRUE(tab);
  auto text = snapshot(tab);
  std::size_t links = 0, buttons = 0;
  // Each search resumes one character past the last match, so every match counts once.
  for (std::size_t at = text.find("link \"Order "); at != std::string::npos; at = text.find("link \"Order ", at + 1)) ++links;
  for (std::size_t at = text.find("button \"Archive "); at != std::string::npos; at = text.find("button \"Archive ", at + 1)) ++buttons;
  EXPECT_EQ(links, 10000u);
  EXPECT_EQ(buttons, 10000u);
  EXPECT_THAT(text, HasSubstr("link \"Order 10000\" url=\"/large/order/10000\"\n"));
  // The tree of this page makes a very large reply, and receiving it must not cost the connection.
  EXPECT_TRUE(browser().IsConnected());
}

}  // namespace
}  // namespace ovrin::test
