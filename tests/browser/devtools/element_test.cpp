/*
 * Checks DevTools elements on fixture pages: finding them, reading them, waiting for a state,
 * testing whether they can be clicked, and changing form fields. The tests open a page, look an
 * element up by id through the fixture's helper, act through Waits() or Actions(), and read the
 * outcome back with eval. Failures are checked by error type and often by exact message. Some
 * pages keep an events array, which shows what the page's own listeners saw.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <boost/json/parse.hpp>

#include "browser/browser_fixture.h"
#include "devtools/element.h"
#include "devtools/element_actions.h"
#include "devtools/element_waits.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "support/temp_dir.h"

namespace ovrin::test {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using devtools::Element;
using devtools::Page;
using devtools::WaitPolicy;
using ::testing::HasSubstr;

class ElementTest : public DevtoolsTest {
 protected:
  // The element with this id, through its backend node as the snapshot layer finds elements.
  Element element(const Page& page, std::string_view id) {
    // Goes from a remote object to its backend node id and from there to the element. Each step
    // throws on failure, so tests can chain calls on the result.
    auto remote = page.Evaluate({.script = "(id) => document.getElementById(id)", .args = {devtools::valueArg(json::string(id))}});
    if (!remote) throw std::runtime_error(remote.error().Message());
    auto node = page.Call("DOM.describeNode", {{"objectId", devtools::stringField(*remote, "objectId")}});
    if (!node) throw std::runtime_error(node.error().Message());
    auto found = page.ElementFromNode(static_cast<int>(devtools::numberField(node->at("node"), "backendNodeId")));
    if (!found) throw std::runtime_error(found.error().Message());
    return *found;
  }
};

TEST_F(ElementTest, ElementsFromNodesAndPoints) {
  auto page = open("/devtools/elements.html");
  auto text = element(page, "text");
  EXPECT_EQ(text.String(), "<p#text>");

  // A text node stands for its parent element.
  auto textNode = page.Evaluate({.script = "() => document.getElementById('text').firstChild"});
  ASSERT_TRUE(textNode);
  auto parent = page.ElementFromObject(*textNode);
  ASSERT_TRUE(parent) << parent.error().Message();
  EXPECT_EQ(parent->String(), "<p#text>");

  auto point = element(page, "plain").Shape();
  ASSERT_TRUE(point);
  // A round trip: a point taken from the button's shape, cut to whole pixels, has to lead back to
  // the same button.
  auto centre = point->OnePointInside();
  ASSERT_TRUE(centre);
  auto atPoint = page.ElementFromPoint(static_cast<int>(centre->x), static_cast<int>(centre->y));
  ASSERT_TRUE(atPoint) << atPoint.error().Message();
  EXPECT_EQ(atPoint->String(), "<button#plain>");

  auto node = text.Describe(1, false);
  ASSERT_TRUE(node) << node.error().Message();
  EXPECT_EQ(devtools::stringField(*node, "nodeName"), "P");
  // Three children at depth 1: the text "Some ", the b element and the text " text". The word
  // inside b lies one level deeper and is not counted.
  EXPECT_EQ(node->at("children").as_array().size(), 3u);

  auto html = text.HTML();
  ASSERT_TRUE(html);
  EXPECT_EQ(*html, R"(<p id="text">Some <b>bold</b> text</p>)");
  auto disabled = element(page, "disabled").Disabled();
  ASSERT_TRUE(disabled);
  EXPECT_TRUE(*disabled);
  auto tag = text.Property("tagName");
  ASSERT_TRUE(tag);
  EXPECT_EQ(*tag, "P");
}

TEST_F(ElementTest, WaitsPollOrFailAtOnceAsThePolicySays) {
  auto page = open("/devtools/elements.html");
  // No policy is set here, so the wait keeps polling until the element shows.
  EXPECT_TRUE(element(page, "later").Waits().WaitVisible()) << "shown after 300 ms";

  // With FailImmediately the unmet state itself is the error, hence ElementNotFoundError; the
  // polling wait below, on the same element, ends only with its context and gives
  // DeadlineExceeded.
  auto hidden = element(page, "hidden").WithWaitPolicy(WaitPolicy::FailImmediately);
  auto stable = hidden.Waits().WaitStable(50ms, 300ms);
  ASSERT_FALSE(stable);
  EXPECT_TRUE(is<devtools::ElementNotFoundError>(stable.error())) << stable.error().Message();

  auto [short_ctx, cancel] = withTimeout(ctx(), 300ms);
  // The short context is bound after the lookup, which itself runs under the page's longer one;
  // only the wait is cut at 300 ms.
  auto polled = element(page, "hidden").WithContext(short_ctx).Waits().WaitVisible();
  ASSERT_FALSE(polled);
  EXPECT_TRUE(is<DeadlineExceeded>(polled.error()));

  EXPECT_TRUE(element(page, "plain").Waits().WaitStable(50ms, 300ms));
  // A field that stays read-only would keep a polling wait going until the test's context ended,
  // so this one fails at once.
  auto readonly = element(page, "readonly").WithWaitPolicy(WaitPolicy::FailImmediately).Waits().WaitWritable();
  EXPECT_FALSE(readonly);
}

TEST_F(ElementTest, InteractableNamesWhatIsWrong) {
  auto page = open("/devtools/elements.html");

  // Found at its point itself, or by what it holds there.
  for (const auto* id : {"plain", "wrapped"}) {
    auto shown = element(page, id).Actions().Interactable();
    EXPECT_TRUE(shown) << id << ": " << shown.error().Message();
  }

  // Each obstacle has its own error type, so callers can tell them apart, and the message names
  // the element by tag and id.
  auto noPointer = element(page, "no-pointer").Actions().Interactable();
  ASSERT_FALSE(noPointer);
  EXPECT_TRUE(is<devtools::NoPointerEventsError>(noPointer.error()));
  EXPECT_EQ(noPointer.error().Message(), "element's pointer-events is none: <button#no-pointer>");

  auto zero = element(page, "zero").Actions().Interactable();
  ASSERT_FALSE(zero);
  EXPECT_TRUE(is<devtools::InvisibleShapeError>(zero.error()));
  EXPECT_EQ(zero.error().Message(), "element has no visible shape or outside the viewport: <div#zero>");

  // Far below the fold: scrolled into view, then found at its own point.
  auto far = element(page, "far");
  // Needed first: as the message above says, an element outside the viewport is refused like one
  // without a shape.
  ASSERT_TRUE(far.Actions().ScrollIntoViewNoWait());
  auto farPoint = far.Actions().Interactable();
  ASSERT_TRUE(farPoint) << farPoint.error().Message();
}

TEST_F(ElementTest, ElementUnderAModalIsCoveredByTheModal) {
  auto page = open("/devtools/covered.html");
  auto target = element(page, "target");
  // Brings the target into the viewport, so that the modal is the only thing left to refuse it.
  ASSERT_TRUE(target.Actions().ScrollIntoViewNoWait());

  auto covered = target.Actions().Interactable();
  ASSERT_FALSE(covered);
  // The error carries the covering element itself, still usable for calls such as the Property
  // read below.
  const auto* error = as<devtools::CoveredError>(covered.error());
  ASSERT_NE(error, nullptr) << covered.error().Message();
  EXPECT_EQ(covered.error().Message(), "element covered by: <div#modal.overlay>");
  auto modalID = error->element->Property("id");
  ASSERT_TRUE(modalID);
  EXPECT_EQ(*modalID, "modal");
}

TEST_F(ElementTest, SelectFiresInputAndChangeEvenWhenNothingMatched) {
  auto page = open("/devtools/elements.html");
  auto country = element(page, "country");

  // Part of an option's text is enough: "Uni" picks "United States".
  ASSERT_TRUE(country.Actions().Select({"Uni"}, true));
  EXPECT_EQ(eval(page, "() => document.getElementById('country').value"), "United States");

  auto missing = country.Actions().Select({"Atlantis"}, true);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(is<devtools::ElementNotFoundError>(missing.error()));
  // A failed match leaves the earlier choice standing.
  EXPECT_EQ(eval(page, "() => document.getElementById('country').value"), "United States");
  // Two events for each of the two calls, the failed one included, so a page's listeners also run
  // when nothing was selected.
  EXPECT_EQ(eval(page, "() => events"),
            json::parse(R"(["country:input","country:change","country:input","country:change"])"));
}

TEST_F(ElementTest, InputReplacesSelectedTextAndFiresEvents) {
  auto page = open("/devtools/elements.html");
  auto name = element(page, "name");

  ASSERT_TRUE(name.Actions().ReplaceText("new text"));
  EXPECT_EQ(eval(page, "() => document.getElementById('name').value"), "new text");
  // Only the last two events of this field count, so the check does not depend on how many came
  // before; input has to precede change.
  EXPECT_EQ(eval(page, "() => events.filter(e => e.startsWith('name:')).slice(-2)"),
            json::parse(R"(["name:input","name:change"])"));

  // Replacing text requires a writable field. The policy makes the refusal immediate, and the
  // value read afterwards shows that nothing was typed.
  auto readonly = element(page, "readonly").WithWaitPolicy(WaitPolicy::FailImmediately).Actions().ReplaceText("nope");
  ASSERT_FALSE(readonly);
  EXPECT_TRUE(is<devtools::ElementNotFoundError>(readonly.error()));
  EXPECT_EQ(eval(page, "() => document.getElementById('readonly').value"), "fixed");
}

TEST_F(ElementTest, SetFilesHandsAbsolutePathsToTheInput) {
  auto page = open("/devtools/elements.html");
  auto dir = TempDir::Create("ovrin-files-");
  ASSERT_TRUE(dir);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the browser is given its path.
  std::ofstream(dir->Path() / "upload.txt") << "contents";

  ASSERT_TRUE(element(page, "file").Actions().SetFiles({dir->Path() / "upload.txt"}));
  // The size shows that the browser reached the real file: "contents" is 8 bytes long, giving
  // "upload.txt:8".
  EXPECT_EQ(eval(page, "() => Array.from(document.getElementById('file').files).map(f => f.name + ':' + f.size)"),
            json::parse(R"(["upload.txt:8"])"));
}

}  // namespace
}  // namespace ovrin::test
