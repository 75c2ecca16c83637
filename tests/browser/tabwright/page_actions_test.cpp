#include <gtest/gtest.h>

#include "browser/browser_fixture.h"
#include "devtools/base64.h"
#include "support/error_text.h"

namespace ovrin::test {
namespace {

using namespace std::chrono_literals;

class PageActionsTest : public TabwrightTest {
 protected:
};

TEST_F(PageActionsTest, ScrollMovesThePageEvenWithASmallScrollerInTheMiddle) {
  auto tab = open("/tabwright/scroll.html");
  ASSERT_TRUE(tab);
  auto down = tab->Scroll(ctx(), 300);
  ASSERT_TRUE(down) << down.error().message();
  EXPECT_EQ(down->Desc, "scrolled 300px");
  EXPECT_EQ(down->Action, "scroll");
  EXPECT_EQ(eval(tab, "document.getElementById('code').scrollTop"), "0");
  EXPECT_EQ(eval(tab, "window.scrollY"), "300");
  EXPECT_EQ(tab->Scroll(ctx(), -300)->Desc, "scrolled -300px");
  EXPECT_EQ(tab->Scroll(ctx(), -300)->Desc, "no scroll applied (already at edge?)");

  auto viewport = tab->ScrollPage(ctx(), false);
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
  auto thrown = tab->Eval(ctx(), "(() => { throw new Error('nope'); })()");
  ASSERT_FALSE(thrown);
  EXPECT_TRUE(thrown.error().message().starts_with("evaluating JS: ")) << thrown.error().message();
  EXPECT_NE(thrown.error().message().find("nope"), std::string::npos);
}

TEST_F(PageActionsTest, WaitParsesItsDurationAndEndsWithTheDeadline) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->Wait(ctx(), "10ms")->Desc, "ok");
  EXPECT_EQ(tab->Wait(ctx(), "-1s")->Desc, "ok");
  EXPECT_EQ(test::error_text(tab->Wait(ctx(), "soon")), R"(invalid duration "soon": time: invalid duration "soon")");
  auto [short_ctx, cancel] = with_timeout(ctx(), 200ms);
  auto cut = tab->Wait(short_ctx, "30s");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(is<DeadlineExceeded>(cut.error())) << cut.error().message();
}

TEST_F(PageActionsTest, HistoryMovesAndBackWithoutHistoryIsStillOk) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  ASSERT_TRUE(tab->Open(ctx(), url("/tabwright/second.html")));
  EXPECT_EQ(eval(tab, "document.title"), "Second page");
  ASSERT_TRUE(tab->Back(ctx()));
  EXPECT_TRUE(tab->PageURL(ctx()).ends_with("/tabwright/page.html"));
  ASSERT_TRUE(tab->Forward(ctx()));
  EXPECT_TRUE(tab->PageURL(ctx()).ends_with("/tabwright/second.html"));
  ASSERT_TRUE(tab->Reload(ctx()));
  EXPECT_EQ(eval(tab, "document.title"), "Second page");
  // A fragment changes nothing that loads.
  auto fragment = tab->Open(ctx(), url("/tabwright/second.html#part"));
  ASSERT_TRUE(fragment) << fragment.error().message();
  EXPECT_EQ(eval(tab, "location.hash"), "#part");
  EXPECT_EQ(test::error_text(tab->Open(ctx(), "ftp://x/")),
            "URL scheme ftp is not allowed: only http and https URLs are supported");
  // Back past the first entry: nothing happens, and that is fine.
  for (int i = 0; i < 4; ++i) {
    auto back = tab->Back(ctx());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->Desc, "ok");
  }
}

TEST_F(PageActionsTest, ScreenshotsAreBase64JpegsOfTheViewportOrTheWholePage) {
  auto tab = open("/tabwright/scroll.html");
  ASSERT_TRUE(tab);
  auto decode = [](const Result<std::string>& image) {
    EXPECT_TRUE(image) << image.error().message();
    auto bytes = devtools::base64_decode(image.value_or("")).value_or("");
    EXPECT_TRUE(bytes.starts_with("\xFF\xD8")) << "not a JPEG";
    return bytes;
  };
  auto viewport = decode(tab->Screenshot(ctx(), {}));
  auto full = decode(tab->Screenshot(ctx(), {.Full = true, .Element = {}, .MaxHeight = 1200}));
  EXPECT_GT(full.size(), viewport.size() / 2);
  auto element = tab->Screenshot(ctx(), {.Full = true, .Element = "abc1234", .MaxHeight = 0});
  ASSERT_FALSE(element);
  EXPECT_TRUE(element.error().message().starts_with("capturing element screenshot: ")) << element.error().message();
}

}  // namespace
}  // namespace ovrin::test
