/*
 * Sends mouse and keyboard input through the protocol and compares it with what the page itself
 * recorded. The input page keeps a log of the DOM events it received, which the tests filter and
 * match against expected JSON. The last test turns on the cursor overlay for one client and reads
 * the pointer's computed style, then checks that an ordinary client adds no such element.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "browser/browser_fixture.h"
#include "devtools/keyboard.h"
#include "devtools/keys.h"
#include "devtools/mouse.h"
#include "devtools/page_navigation.h"
#include "devtools/page_state.h"

namespace ovrin::test {
namespace {

namespace json = boost::json;
using devtools::MouseButton;
using devtools::Page;
using devtools::Point;

using InputTest = DevtoolsTest;

// The filter is a JavaScript expression over e, pasted into the script. A failed evaluation
// becomes a JSON string, so a comparison shows the error, while a caller that goes on to as_array
// gets an exception.
json::value pageLog(const Page& page, std::string_view filter) {
  auto value = page.Eval(std::string("() => log.filter(e => ") + std::string(filter) + ")");
  return value ? *value : json::value("error: " + value.error().Message());
}

TEST_F(InputTest, ClickPressesAndReleasesAtTheMousePosition) {
  auto page = open("/devtools/input.html");
  auto mouse = page.GetMouse();

  // Click takes no position; it acts where the last move left the mouse.
  ASSERT_TRUE(mouse.MoveTo(Point{150, 120}));
  ASSERT_TRUE(mouse.Click(MouseButton::Left, 1));
  // The buttons field tells what is held after the event: 1 while the left button is down, 0 from
  // mouseup on. Moves are filtered out because their number is not what is tested.
  EXPECT_EQ(pageLog(page, "e.type !== 'mousemove'"), json::parse(R"([
    {"type":"mousedown","x":150,"y":120,"button":0,"buttons":1,"shift":false,"detail":1},
    {"type":"mouseup","x":150,"y":120,"button":0,"buttons":0,"shift":false,"detail":1},
    {"type":"click","x":150,"y":120,"button":0,"buttons":0,"shift":false,"detail":1}])"));
  EXPECT_EQ(page.State()->mouse.Buttons(), 0) << "nothing stays pressed";

  // A held modifier key shows on mouse events.
  auto keyboard = page.GetKeyboard();
  ASSERT_TRUE(keyboard.Press(devtools::keys::kShift));
  // The move has to come between Press and Release; it is the last one logged, so back() below
  // picks it.
  ASSERT_TRUE(mouse.MoveTo(Point{200, 150}));
  ASSERT_TRUE(keyboard.Release(devtools::keys::kShift));
  EXPECT_EQ(pageLog(page, "e.type === 'mousemove'").as_array().back().at("shift"), true);
}

TEST_F(InputTest, KeysCarryTheirTableFields) {
  auto page = open("/devtools/input.html");
  // Without focus the typed keys would not reach the field whose value is read at the end.
  ASSERT_TRUE(page.Eval("() => document.getElementById('field').focus()"));

  const std::vector<devtools::Key> keys = {devtools::keys::kEscape, devtools::keys::kEnter, devtools::keys::kArrowLeft};
  ASSERT_TRUE(page.GetKeyboard().Type(keys));
  EXPECT_EQ(pageLog(page, "e.type === 'keydown'"), json::parse(R"([
    {"type":"keydown","key":"Escape","code":"Escape","keyCode":27,"shift":false},
    {"type":"keydown","key":"Enter","code":"Enter","keyCode":13,"shift":false},
    {"type":"keydown","key":"ArrowLeft","code":"ArrowLeft","keyCode":37,"shift":false}])"));
  EXPECT_EQ(pageLog(page, "e.type === 'keyup'").as_array().size(), 3u);

  ASSERT_TRUE(page.GetKeyboard().Type(std::vector{devtools::keys::kSpace, devtools::Key{"a", "KeyA", 65, 0}}));
  auto typed = page.Eval("() => document.getElementById('field').value");
  ASSERT_TRUE(typed);
  // Exactly a space and the letter: this also shows that Escape, Enter and ArrowLeft left no text
  // behind.
  EXPECT_EQ(*typed, " a");
}

TEST_F(InputTest, DemoModeShowsAPointerWhereTheMouseIs) {
  auto demo = connect(dial(), {.cursorOverlay = true});
  ASSERT_TRUE(demo);
  auto created = demo->CreatePage(ctx(), url("/devtools/input.html"));
  ASSERT_TRUE(created) << created.error().Message();
  auto page = created->WithContext(ctx());
  ASSERT_TRUE(page.Navigation().WaitLoad());

  ASSERT_TRUE(page.GetMouse().MoveTo(Point{150, 120}));
  // The :scope > img selector takes only an image placed directly under the html element, so
  // images in the page's body do not count.
  auto pointer = page.Eval(R"(() => {
    const img = document.documentElement.querySelector(':scope > img');
    const style = getComputedStyle(img);
    return [img.id.length, style.left, style.top, style.zIndex, style.pointerEvents, style.width];
  })");
  ASSERT_TRUE(pointer) << pointer.error().Message();
  // The image sits 2 px left of and 3 px above the mouse: 150 - 2 = 148 and 120 - 3 = 117. The
  // z-index is the largest 32-bit signed value, and pointer-events none lets clicks fall through
  // to the page. For the id only the length is compared.
  EXPECT_EQ(*pointer, json::parse(R"([8, "148px", "117px", "2147483647", "none", "17px"])"));

  // Without demo mode nothing is added.
  auto plain = open("/devtools/input.html");
  ASSERT_TRUE(plain.GetMouse().MoveTo(Point{150, 120}));
  auto none = plain.Eval("() => document.documentElement.querySelectorAll(':scope > img').length");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0);
}

}  // namespace
}  // namespace ovrin::test
