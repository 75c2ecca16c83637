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
  ASSERT_TRUE(down) << down.error().message();
  EXPECT_EQ(down->Desc, "scrolled 300px");
  EXPECT_EQ(down->Action, "scroll");
  EXPECT_EQ(eval(tab, "document.getElementById('code').scrollTop"), "0");
  EXPECT_EQ(eval(tab, "window.scrollY"), "300");
  EXPECT_EQ(mcp::scroll(ctx(), *tab, -300)->Desc, "scrolled -300px");
  EXPECT_EQ(mcp::scroll(ctx(), *tab, -300)->Desc, "no scroll applied (already at edge?)");

  auto viewport = mcp::scrollPage(ctx(), *tab, false);
  ASSERT_TRUE(viewport) << viewport.error().message();
  EXPECT_TRUE(viewport->Desc.starts_with("scrolled ")) << viewport->Desc;
  EXPECT_NE(viewport->Desc, "scrolled 0px");
}

TEST_F(PageActionsTest, EvalWritesValuesAsTextAndReportsExceptions) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  EXPECT_EQ(eval(tab, "1+1"), "2");
  EXPECT_EQ(eval(tab, "10**6"), "1e+06");
  EXPECT_EQ(eval(tab, "({b: 'x', a: [1, 2.5]})"), "map[a:[1 2.5] b:x]");
  EXPECT_EQ(eval(tab, "document.title"), "Fixture page");
  EXPECT_EQ(eval(tab, "undefined"), "<nil>");
  EXPECT_EQ(eval(tab, "Promise.resolve(true)"), "true");
  auto thrown = mcp::eval(ctx(), *tab, "(() => { throw new Error('nope'); })()");
  ASSERT_FALSE(thrown);
  EXPECT_TRUE(thrown.error().message().starts_with("evaluating JS: ")) << thrown.error().message();
  EXPECT_NE(thrown.error().message().find("nope"), std::string::npos);
}

TEST_F(PageActionsTest, WaitParsesItsDurationAndEndsWithTheDeadline) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  EXPECT_EQ(mcp::wait(ctx(), *tab, "10ms")->Desc, "ok");
  EXPECT_EQ(mcp::wait(ctx(), *tab, "-1s")->Desc, "ok");
  EXPECT_EQ(test::error_text(mcp::wait(ctx(), *tab, "soon")), R"(invalid duration "soon": time: invalid duration "soon")");
  auto [short_ctx, cancel] = with_timeout(ctx(), 200ms);
  auto cut = mcp::wait(short_ctx, *tab, "30s");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(is<DeadlineExceeded>(cut.error())) << cut.error().message();
}

TEST_F(PageActionsTest, HistoryMovesAndBackWithoutHistoryIsStillOk) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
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
  ASSERT_TRUE(fragment) << fragment.error().message();
  EXPECT_EQ(eval(tab, "location.hash"), "#part");
  EXPECT_EQ(test::error_text(tab->Open(ctx(), "ftp://x/")),
            "URL scheme ftp is not allowed: only http and https URLs are supported");
  // Back past the first entry: nothing happens, and that is fine.
  for (int i = 0; i < 4; ++i) {
    auto back = mcp::back(ctx(), *tab);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->Desc, "ok");
  }
}

// A page that sends the browser on at once or a little after its load, by
// script, by the server or by a meta refresh: open follows it to where it
// settles, with the landing page's content, and the new tab stays listed.
TEST_F(PageActionsTest, OpenFollowsAPageThatRedirectsToWhereItSettles) {
  server().add_route("/redirect/found", [](const HttpRequest&) {
    return HttpResponse{.status = 302, .headers = {{"Location", "/redirect/landing.html"}}};
  });
  for (const auto* start : {"/redirect/assign.html", "/redirect/replace.html", "/redirect/after_load.html",
                            "/redirect/found", "/redirect/meta_refresh.html"}) {
    SCOPED_TRACE(start);
    auto opened = browser().OpenTab(ctx(), url(start));
    ASSERT_TRUE(opened) << opened.error().message();
    const auto& tab = opened->first;
    EXPECT_EQ(opened->second.Desc, "ok");
    EXPECT_EQ(tab->PageURL(ctx()), url("/redirect/landing.html"));
    EXPECT_THAT(snapshot(tab), HasSubstr(R"(heading[1] "Landed")"));
    auto listed = browser().Tabs(ctx());
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_TRUE(std::ranges::any_of(*listed, [&](const browser::TabInfo& info) { return info.Prefix == tab->ID(); }));
  }
}

// The viewport as it shows; the whole page as tall as it is up to a cap of
// 12000 pixels, which maxHeight lowers or raises (a negative one lifts it).
TEST_F(PageActionsTest, ScreenshotsShowTheViewportOrThePageUpToItsHeightCap) {
  server().add_route("/tall.html", [](const HttpRequest&) {
    return HttpResponse{.content_type = "text/html",
                        .body = "<!doctype html><body style=\"margin:0\">"
                                "<div style=\"height:13000px;background:linear-gradient(red,blue)\"></div></body>"};
  });
  auto tab = open("/tall.html");
  ASSERT_TRUE(tab);
  // A tall viewport: the captures of the whole page take a few steps each.
  ASSERT_TRUE(tab->CDP(ctx(), "Emulation.setDeviceMetricsOverride",
                       R"({"width":800,"height":4000,"deviceScaleFactor":1,"mobile":false})"));
  auto image = [](const Result<std::string>& shot) {
    EXPECT_TRUE(shot) << shot.error().message();
    auto decoded = devtools::decode_jpeg(devtools::base64_decode(shot.value_or("")).value_or(""));
    EXPECT_TRUE(decoded) << "not a JPEG";
    return decoded.value_or(devtools::RgbImage{});
  };
  auto viewport = image(mcp::screenshot(ctx(), *tab, {}));
  EXPECT_EQ(std::to_string(viewport.width), eval(tab, "innerWidth"));
  EXPECT_EQ(std::to_string(viewport.height), eval(tab, "innerHeight"));

  // As wide as the viewport without its scroll bar.
  const auto client_width = eval(tab, "document.documentElement.clientWidth");
  struct Case {
    int max_height;
    int height;
  };
  for (const auto& c : {Case{0, 12000}, Case{1200, 1200}, Case{12500, 12500}, Case{-1, 13000}}) {
    SCOPED_TRACE(c.max_height);
    auto full = image(mcp::screenshot(ctx(), *tab, {.Full = true, .Element = {}, .MaxHeight = c.max_height}));
    EXPECT_EQ(full.height, c.height);
    EXPECT_EQ(std::to_string(full.width), client_width);
  }

  auto element = mcp::screenshot(ctx(), *tab, {.Full = true, .Element = "abc1234", .MaxHeight = 0});
  ASSERT_FALSE(element);
  EXPECT_TRUE(element.error().message().starts_with("capturing element screenshot: ")) << element.error().message();
}

}  // namespace
}  // namespace ovrin::test
