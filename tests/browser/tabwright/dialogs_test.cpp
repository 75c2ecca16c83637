#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "browser/tabwright/snapshot_ids.h"
#include "browser/tabwright/tabwright_fixture.h"
#include "support/error_text.h"
#include "tabwright/browser/tab/dialogs.h"

namespace ovrin::test {
namespace {

using ::testing::HasSubstr;

// Every step runs under the fixture's two-minute context: an answer that
// waited for a timeout would still come, so the tests check what comes back,
// and the benchmark reports how long it took.
class DialogsTest : public TabwrightTest {
 protected:
  void SetUp() override {
    TabwrightTest::SetUp();
    tab_ = open("/tabwright/dialogs.html");
    ASSERT_TRUE(tab_);
  }

  Result<browser::ActionResult> click(std::string_view name) {
    return tab_->Click(ctx(), idOf(snapshot(tab_), name));
  }
  std::string report(const Result<browser::ActionResult>& result) {
    EXPECT_TRUE(result) << result.error().message();
    return result ? result->Report : "<failed>";
  }
  std::string status() { return eval(tab_, "document.getElementById('status').textContent"); }
  // Runs js on the page past the tab's guards, as someone else would.
  void fromOutside(std::string_view js) {
    auto params = boost::json::serialize(boost::json::object{{"expression", js}, {"awaitPromise", true}});
    ASSERT_TRUE(tab_->CDP(ctx(), "Runtime.evaluate", params));
  }

  browser::TabPtr tab_;
};

constexpr std::string_view kConfirmOpen =
    R"(a confirm dialog is open: "Delete everything?"; press Enter to accept or Escape to dismiss)";

TEST_F(DialogsTest, AnAlertIsAcceptedAndReportedAndThePageGoesOn) {
  EXPECT_EQ(report(click(R"(button "Save")")), R"(the page showed an alert: "Saved!")");
  EXPECT_EQ(status(), "saved");
}

TEST_F(DialogsTest, AnOpenConfirmHoldsTheTabUntilEnterOrEscapeAnswersIt) {
  struct Case {
    std::string_view key;
    std::string_view answered;
    std::string_view status;
  };
  for (const Case& c : {Case{"Enter", R"(accepted the confirm dialog: "Delete everything?")", "deleted"},
                        Case{"Escape", R"(dismissed the confirm dialog: "Delete everything?")", "kept"}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(report(click(R"(button "Delete")")), kConfirmOpen);
    // Nothing touches the page meanwhile, and nothing waits.
    EXPECT_EQ(tab_->Snapshot(ctx(), snapshot::SnapshotDefault, {}).value_or(""), kConfirmOpen);
    auto refused = tab_->Scroll(ctx(), 100);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is<browser::DialogOpen>(refused.error()));
    EXPECT_EQ(refused.error().message(), kConfirmOpen);
    EXPECT_EQ(test::error_text(tab_->Key(ctx(), "Tab")), kConfirmOpen);
    EXPECT_EQ(test::error_text(tab_->Eval(ctx(), "1")), kConfirmOpen);

    EXPECT_EQ(report(tab_->Key(ctx(), c.key)), c.answered);
    EXPECT_EQ(status(), c.status);
  }
}

TEST_F(DialogsTest, APromptAcceptedByEnterKeepsItsDefaultText) {
  EXPECT_EQ(report(click(R"(button "Rename")")),
            R"(a prompt dialog is open: "New name?" (default text "draft"); press Enter to accept or Escape to dismiss)");
  EXPECT_EQ(report(tab_->Key(ctx(), "enter")), R"(accepted the prompt dialog: "New name?")");
  EXPECT_EQ(status(), "name: draft");
}

TEST_F(DialogsTest, LeavingADirtyFormOnPurposeAcceptsItsBeforeunloadDialog) {
  ASSERT_TRUE(tab_->Type(ctx(), idOf(snapshot(tab_), R"(textbox "Note")"), "half done"));
  EXPECT_EQ(report(tab_->Open(ctx(), url("/tabwright/second.html"))),
            R"(accepted the beforeunload dialog to leave the page: "")");
  EXPECT_EQ(eval(tab_, "document.title"), "Second page");
}

TEST_F(DialogsTest, ADialogThatOpensBetweenActionsIsReportedByTheNextOne) {
  fromOutside("setTimeout(() => { alert('Tick'); document.title = 'ticked'; }, 0)");
  fromOutside("new Promise(resolve => { const wait = () => document.title === 'ticked' ? resolve() : setTimeout(wait, 10); wait(); })");
  EXPECT_EQ(report(tab_->Scroll(ctx(), 10)), R"(the page showed an alert: "Tick")");

  fromOutside("setTimeout(() => confirm('Delete everything?'), 0)");
  std::string output;
  for (int i = 0; i < 200 && output != kConfirmOpen; ++i) {
    output = tab_->Snapshot(ctx(), snapshot::SnapshotDefault, {}).value_or("");
  }
  EXPECT_EQ(output, kConfirmOpen);
  EXPECT_EQ(test::error_text(tab_->Scroll(ctx(), 10)), kConfirmOpen);
}

TEST_F(DialogsTest, ADialogClosedBySomeoneElseNoLongerHoldsTheTab) {
  EXPECT_EQ(report(click(R"(button "Delete")")), kConfirmOpen);
  ASSERT_TRUE(tab_->CDP(ctx(), "Page.handleJavaScriptDialog", R"({"accept": false})"));
  EXPECT_EQ(report(tab_->Scroll(ctx(), 10)), "");
  EXPECT_EQ(status(), "kept");
}

TEST_F(DialogsTest, AClickThatStartsADownloadReportsItsFileName) {
  // Refused downloads leave nothing on the machine; they still begin.
  ASSERT_TRUE(tab_->CDP(ctx(), "Page.setDownloadBehavior", R"({"behavior": "deny"})"));
  EXPECT_THAT(report(click(R"(link "Report")")), HasSubstr(R"(download started: "report.pdf")"));
}

}  // namespace
}  // namespace ovrin::test
