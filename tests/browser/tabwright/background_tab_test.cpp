#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "browser/browser_fixture.h"
#include "browser/tabwright/snapshot_ids.h"
#include "devtools/base64.h"
#include "devtools/jpeg.h"
#include "support/error_text.h"
#include "tabwright/mcp/verbs/element_verbs.h"
#include "tabwright/mcp/verbs/page_verbs.h"

namespace ovrin::test {
namespace {

// A tab the user has left behind another: actions on it reach its page as
// in front, and never bring it forward or show it to itself. The page sees
// the events a person's pointer makes there, and no others.
class BackgroundTabTest : public TabwrightTest {
 protected:
  void SetUp() override {
    TabwrightTest::SetUp();
    acted_ = open("/actions/every_verb.html");
    ASSERT_TRUE(acted_);
    auto other = open("/hello.html");
    ASSERT_TRUE(other);
    auto front = other->Activate(ctx());
    ASSERT_TRUE(front) << front.error().Message();
    ASSERT_EQ(eval(acted_, "document.visibilityState"), "hidden");
  }

  // The page never saw itself shown, so nothing brought it forward.
  void expectStillBehind() {
    EXPECT_EQ(eval(acted_, "document.visibilityState"), "hidden");
    EXPECT_EQ(eval(acted_, "window.shown"), "0");
  }

  browser::TabPtr acted_;
};

TEST_F(BackgroundTabTest, PointerActionsReachThePage) {
  struct Case {
    std::string name;
    std::function<std::string(const std::string& page)> act;  // its error text
    std::string seen;  // what the page must then say
  };
  const Case cases[] = {
      {"click",
       [&](const std::string& page) { return errorText(mcp::click(ctx(), *acted_, idOf(page, R"(button "Count")"))); },
       "window.clicks === 1 && window.releases.join() === 'pointerup,mouseup'"},
      {"hover",
       [&](const std::string& page) { return errorText(mcp::hover(ctx(), *acted_, idOf(page, R"(button "Invoice 4031")"))); },
       "window.hovers === 1 && document.getElementById('below').matches(':hover') && window.releases.length === 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.act(snapshot(acted_)), "<ok>");
    EXPECT_EQ(eval(acted_, c.seen), "true");
  }
  expectStillBehind();
}

// The capture shows the page as it is now, each time: the viewport, the
// whole page and one element.
TEST_F(BackgroundTabTest, ScreenshotsShowThePageAsItIsNow) {
  const auto invoice = idOf(snapshot(acted_), R"(button "Invoice 4031")");
  for (const std::string colour : {"red", "blue"}) {
    SCOPED_TRACE(colour);
    eval(acted_, "(document.body.style.background = '" + colour + "', document.getElementById('invoice').style = " +
                     "'border: 0; padding: 12px; background: " + colour + "', 1)");
    for (const browser::ScreenshotOpts& options :
         {browser::ScreenshotOpts{}, browser::ScreenshotOpts{.full = true}, browser::ScreenshotOpts{.element = invoice}}) {
      SCOPED_TRACE(options.full ? "full" : options.element.empty() ? "viewport" : "element");
      auto shot = mcp::screenshot(ctx(), *acted_, options);
      ASSERT_TRUE(shot) << shot.error().Message();
      auto image = devtools::decodeJPEG(devtools::base64Decode(*shot).value_or(""));
      ASSERT_TRUE(image) << "not a JPEG";
      ASSERT_GT(image->width, 2);
      // A pixel away from any text: JPEG keeps a flat colour within a few levels.
      const auto* pixel = &image->pixels[3 * (image->width * 2 + 2)];
      const bool red = pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60;
      const bool blue = pixel[0] < 60 && pixel[1] < 60 && pixel[2] > 200;
      EXPECT_TRUE(colour == "red" ? red : blue) << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
    }
  }
  expectStillBehind();
}

}  // namespace
}  // namespace ovrin::test
