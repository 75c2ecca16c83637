/*
 * Runs the page verbs (scroll, eval, wait, history moves, reload and screenshot) and opening
 * through redirects on real pages. Each test opens its own tabs, adding routes to the fixture's
 * server first where a page has to be made up. A verb's returned text is checked together with
 * what the page itself then reports through eval, since a verb could claim a success that the page
 * does not show.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "browser/browser_fixture.h"
#include "devtools/base64.h"
#include "devtools/jpeg.h"
#include "support/error_text.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class PageActionsTest : public TabwrightTest {
 protected:
};

TEST_F(PageActionsTest, ScrollMovesThePageEvenWithASmallScrollerInTheMiddle) {
  auto tab = open("/tabwright/scroll.html");
  ASSERT_TRUE(tab);
  auto down = mcp::scroll(ctx(), *tab, 300);
  ASSERT_TRUE(down) << down.error().Message();
  EXPECT_EQ(down->desc, "scrolled 300px");
  EXPECT_EQ(down->action, "scroll");
  // The small scroller must stay where it was while the window takes the whole distance.
  EXPECT_EQ(eval(tab, "document.getElementById('code').scrollTop"), "0");
  EXPECT_EQ(eval(tab, "window.scrollY"), "300");
  EXPECT_EQ(mcp::scroll(ctx(), *tab, -300)->desc, "scrolled -300px");
  // The call before brought the page from 300 back to 0, so there is nothing left to scroll: that
  // is still a success, with a text that says so.
  EXPECT_EQ(mcp::scroll(ctx(), *tab, -300)->desc, "no scroll applied (already at edge?)");

  // The page is at its top, so the scroll can move it only if false means downwards. The distance
  // depends on the window, hence only zero is ruled out.
  auto viewport = mcp::scrollPage(ctx(), *tab, false);
  ASSERT_TRUE(viewport) << viewport.error().Message();
  EXPECT_TRUE(viewport->desc.starts_with("scrolled ")) << viewport->desc;
  EXPECT_NE(viewport->desc, "scrolled 0px");
}

TEST_F(PageActionsTest, EvalWritesValuesAsTextAndReportsExceptions) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  EXPECT_EQ(eval(tab, "1+1"), "2");
  // Values are written in a fixed text form of their own, not as JSON: a million turns to exponent
  // notation, an object's keys come sorted (a before b below), and undefined reads "<nil>".
  EXPECT_EQ(eval(tab, "10**6"), "1e+06");
  EXPECT_EQ(eval(tab, "({b: 'x', a: [1, 2.5]})"), "map[a:[1 2.5] b:x]");
  EXPECT_EQ(eval(tab, "document.title"), "Fixture page");
  EXPECT_EQ(eval(tab, "undefined"), "<nil>");
  // A promise is waited for, and its result is what gets written.
  EXPECT_EQ(eval(tab, "Promise.resolve(true)"), "true");
  auto thrown = mcp::eval(ctx(), *tab, "(() => { throw new Error('nope'); })()");
  ASSERT_FALSE(thrown);
  EXPECT_TRUE(thrown.error().Message().starts_with("evaluating JS: ")) << thrown.error().Message();
  EXPECT_NE(thrown.error().Message().find("nope"), std::string::npos);
}

TEST_F(PageActionsTest, WaitParsesItsDurationAndEndsWithTheDeadline) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  EXPECT_EQ(mcp::wait(ctx(), *tab, "10ms")->desc, "ok");
  // A negative duration is valid and waits for nothing; only text that is no duration is an error.
  EXPECT_EQ(mcp::wait(ctx(), *tab, "-1s")->desc, "ok");
  EXPECT_EQ(test::errorText(mcp::wait(ctx(), *tab, "soon")), R"(invalid duration "soon": time: invalid duration "soon")");
  // The context ends after 200 ms, long before the 30 s asked for: the wait must stop then and
  // report the deadline, not "ok".
  auto [short_ctx, cancel] = withTimeout(ctx(), 200ms);
  auto cut = mcp::wait(short_ctx, *tab, "30s");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(is<DeadlineExceeded>(cut.error())) << cut.error().Message();
}

TEST_F(PageActionsTest, HistoryMovesAndBackWithoutHistoryIsStillOk) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  // Gives the history two entries, so that there is a page to go back to and one to come forward
  // to.
  ASSERT_TRUE(tab->Open(ctx(), url("/tabwright/second.html")));
  EXPECT_EQ(eval(tab, "document.title"), "Second page");
  ASSERT_TRUE(mcp::back(ctx(), *tab));
  EXPECT_TRUE(tab->PageURL(ctx()).ends_with("/tabwright/page.html"));
  ASSERT_TRUE(mcp::forward(ctx(), *tab));
  EXPECT_TRUE(tab->PageURL(ctx()).ends_with("/tabwright/second.html"));
  ASSERT_TRUE(mcp::reload(ctx(), *tab));
  EXPECT_EQ(eval(tab, "document.title"), "Second page");
  // A fragment changes nothing that loads.
  auto fragment = tab->Open(ctx(), url("/tabwright/second.html#part"));
  ASSERT_TRUE(fragment) << fragment.error().Message();
  EXPECT_EQ(eval(tab, "location.hash"), "#part");
  EXPECT_EQ(test::errorText(tab->Open(ctx(), "ftp://x/")),
            "URL scheme ftp is not allowed: only http and https URLs are supported");
  // Back past the first entry: nothing happens, and that is fine.
  for (int i = 0; i < 4; ++i) {
    auto back = mcp::back(ctx(), *tab);
    ASSERT_TRUE(back) << back.error().Message();
    EXPECT_EQ(back->desc, "ok");
  }
}

// A page that sends the browser on at once or a little after its load, by
// script, by the server or by a meta refresh: open follows it to where it
// settles, with the landing page's content, and the new tab stays listed.
TEST_F(PageActionsTest, OpenFollowsAPageThatRedirectsToWhereItSettles) {
  // The server's own redirect needs a route with a status and a Location header; the other start
  // pages are files that redirect by themselves.
  server().AddRoute("/redirect/found", [](const HTTPRequest&) {
    return HTTPResponse{.status = 302, .headers = {{"Location", "/redirect/landing.html"}}};
  });
  for (const auto* start : {"/redirect/assign.html", "/redirect/replace.html", "/redirect/after_load.html",
                            "/redirect/found", "/redirect/meta_refresh.html"}) {
    SCOPED_TRACE(start);
    // OpenTab is called directly because the test checks both halves of its answer, the tab and
    // the result of the open.
    auto opened = browser().OpenTab(ctx(), url(start));
    ASSERT_TRUE(opened) << opened.error().Message();
    const auto& tab = opened->first;
    EXPECT_EQ(opened->second.desc, "ok");
    EXPECT_EQ(tab->PageURL(ctx()), url("/redirect/landing.html"));
    EXPECT_THAT(snapshot(tab), HasSubstr(R"(heading[1] "Landed")"));
    auto listed = browser().Tabs(ctx());
    ASSERT_TRUE(listed) << listed.error().Message();
    // The roster names tabs by the same short ID that the tab reports, so the one opened must be
    // found in it.
    EXPECT_TRUE(std::ranges::any_of(*listed, [&](const browser::TabInfo& info) { return info.prefix == tab->ID(); }));
  }
}

// The viewport as it shows; the whole page as tall as it is up to a cap of
// 12000 pixels, which maxHeight lowers or raises (a negative one lifts it).
TEST_F(PageActionsTest, ScreenshotsShowTheViewportOrThePageUpToItsHeightCap) {
  // At 13000 pixels the page is taller than the cap of 12000, so a capped and an uncapped capture
  // differ in height.
  server().AddRoute("/tall.html", [](const HTTPRequest&) {
    return HTTPResponse{.contentType = "text/html",
                        .body = "<!doctype html><body style=\"margin:0\">"
                                "<div style=\"height:13000px;background:linear-gradient(red,blue)\"></div></body>"};
  });
  auto tab = open("/tall.html");
  ASSERT_TRUE(tab);
  // A tall viewport: the captures of the whole page take a few steps each.
  ASSERT_TRUE(tab->CDP(ctx(), "Emulation.setDeviceMetricsOverride",
                       R"({"width":800,"height":4000,"deviceScaleFactor":1,"mobile":false})"));
  // Turns a capture from base64 to JPEG bytes to pixels. A failure at any step is reported here
  // and gives an empty image, so the size checks of the caller fail instead of the test crashing.
  auto image = [](const Result<std::string>& shot) {
    EXPECT_TRUE(shot) << shot.error().Message();
    auto decoded = devtools::decodeJPEG(devtools::base64Decode(shot.value_or("")).value_or(""));
    EXPECT_TRUE(decoded) << "not a JPEG";
    return decoded.value_or(devtools::RgbImage{});
  };
  auto viewport = image(mcp::screenshot(ctx(), *tab, {}));
  // The override above sets a scale factor of 1, so image pixels and the page's CSS pixels are the
  // same number; eval answers in text, hence to_string.
  EXPECT_EQ(std::to_string(viewport.width), eval(tab, "innerWidth"));
  EXPECT_EQ(std::to_string(viewport.height), eval(tab, "innerHeight"));

  // As wide as the viewport without its scroll bar.
  const auto clientWidth = eval(tab, "document.documentElement.clientWidth");
  struct Case {
    int maxHeight;
    int height;
  };
  // 0 keeps the default cap; 1200 lowers it; 12500 raises it but still cuts the page of 13000; -1
  // lifts it, and the whole page comes out.
  for (const auto& c : {Case{0, 12000}, Case{1200, 1200}, Case{12500, 12500}, Case{-1, 13000}}) {
    SCOPED_TRACE(c.maxHeight);
    auto full = image(mcp::screenshot(ctx(), *tab, {.full = true, .element = {}, .maxHeight = c.maxHeight}));
    EXPECT_EQ(full.height, c.height);
    EXPECT_EQ(std::to_string(full.width), clientWidth);
  }

  // With both full and an element set, the element counts: its ID was not read from a snapshot, so
  // the call fails instead of capturing the page.
  auto element = mcp::screenshot(ctx(), *tab, {.full = true, .element = "abc1234", .maxHeight = 0});
  ASSERT_FALSE(element);
  EXPECT_TRUE(element.error().Message().starts_with("capturing element screenshot: ")) << element.error().Message();
}

}  // namespace
}  // namespace ovrin::test
