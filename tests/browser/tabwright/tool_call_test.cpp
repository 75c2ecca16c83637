#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "browser/tabwright/snapshot_ids.h"
#include "browser/browser_fixture.h"
#include "support/fenced_answer.h"
#include "support/files.h"
#include "support/ports.h"
#include "support/recording_logger.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/mcp/server.h"
#include "tabwright/policy/policy_yaml.h"

namespace ovrin::test {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

class ToolCallTest : public TabwrightTest {
 protected:
  void SetUp() override {
    TabwrightTest::SetUp();
    server_ = mcp::newServer(browserPtr(), settings(), {mcp::WithLogger(logger_)});
  }

  mcp_protocol::ToolResult call(std::string_view arguments) {
    return server_->HandleToolCall(ctx(), json::parse(arguments));
  }

  // The answer as JSON, its page texts back in their strings.
  json::object answer(std::string_view arguments) {
    auto result = call(arguments);
    EXPECT_FALSE(result.isError) << result.content.front().text;
    return parsed(result);
  }
  static json::object parsed(const mcp_protocol::ToolResult& result) {
    auto object = parseFencedAnswer(result.content.front().text);
    EXPECT_TRUE(object) << object.error().Message();
    return object.value_or(json::object{});
  }

  std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
  // Separate from the base's private member of the same name, so server() still reaches the page
  // server.
  std::shared_ptr<mcp::Server> server_;
};

// A missing key and a value that is not a string both give empty text, so a wrong answer shows as
// a failed comparison. v must be an object, since as_object() throws otherwise.
std::string field(const json::value& v, std::string_view key) {
  const auto* found = v.as_object().if_contains(key);
  return found != nullptr && found->is_string() ? std::string(found->get_string()) : "";
}

TEST_F(ToolCallTest, GroupsAnswerInInputOrderWithOneWorkerAndEveryActionIsAudited) {
  settings()->Update([](config::Config& config) { config.maxWorkers = 1; });
  auto args = fmt::format(R"JSON({{"tabs":[
      {{"tab":"new","output":"none","actions":[{{"action":"open","url":"{0}","reason":"r1"}},{{"action":"eval","js":"document.title","reason":"test"}}]}},
      {{"tab":"new","output":"none","actions":[{{"action":"open","url":"{1}","reason":"test"}},{{"action":"wait","duration":"10ms","reason":"test"}}]}},
      {{"tab":"new","output":"none","actions":[{{"action":"open","url":"{0}","reason":"test"}},{{"action":"scroll","pixels":-300,"reason":"test"}},{{"action":"scroll","reason":"test"}}]}}],
      "browser":[{{"action":"list","reason":"test"}}]}})JSON",
                          url("/tabwright/page.html"), url("/tabwright/second.html"));
  auto out = answer(args);
  auto tabs = out.at("tabs").as_array();
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(field(tabs[0].at("results").as_array()[1], "result"), "Fixture page");
  EXPECT_EQ(field(tabs[1].at("results").as_array()[1], "target"), "10ms");
  EXPECT_EQ(field(tabs[2].at("results").as_array()[1], "target"), "-300px");
  EXPECT_EQ(field(tabs[2].at("results").as_array()[2], "target"), "down 1 viewport");
  for (const auto& group : tabs) {
    EXPECT_EQ(field(group, "tab").size(), 7u);
    EXPECT_FALSE(group.as_object().contains("title"));  // output none
    EXPECT_FALSE(group.as_object().contains("url"));
  }
  // The roster, taken after the groups, sees the new tabs.
  auto roster = out.at("browser").as_array()[0].at("tabs").as_array();
  for (const auto& group : tabs) {
    EXPECT_TRUE(std::ranges::any_of(roster, [&](const auto& t) { return field(t, "tab") == field(group, "tab"); }));
  }

  auto entries = logger_->Entries();
  ASSERT_EQ(entries.size(), 8u);  // 7 tab actions and the list
  auto firstOpen = std::ranges::find_if(entries, [](const auto& e) { return e.reason == "r1"; });
  ASSERT_NE(firstOpen, entries.end());
  EXPECT_EQ(firstOpen->action, "open");
  EXPECT_EQ(firstOpen->target, url("/tabwright/page.html"));
  EXPECT_EQ(firstOpen->url, url("/tabwright/page.html"));
  EXPECT_EQ(firstOpen->data, field(tabs[0], "tab"));
  auto eval = std::ranges::find_if(entries, [](const auto& e) { return e.action == "eval"; });
  EXPECT_EQ(eval->target, "document.title");
  EXPECT_EQ(entries.back().action, "list");
  EXPECT_TRUE(entries.back().data.empty());
}

TEST_F(ToolCallTest, FailedOpensAndUnknownTabsSkipTheirGroups) {
  auto closed = HeldPort::Refusing().value();
  auto dead = closed.URL("/");
  auto out = answer(fmt::format(R"JSON({{"tabs":[
      {{"tab":"new","output":"none","actions":[{{"action":"open","url":"{}","reason":"test"}},{{"action":"back","reason":"test"}}]}},
      {{"tab":"abcdef0","output":"none","actions":[{{"action":"reload","reason":"test"}},{{"action":"back","reason":"test"}}]}}]}})JSON",
                                dead));
  auto failed = out.at("tabs").as_array()[0];
  EXPECT_EQ(field(failed, "tab"), "new");
  auto slots = failed.at("results").as_array();
  EXPECT_TRUE(field(slots[0], "error").starts_with("navigating to " + dead)) << field(slots[0], "error");
  EXPECT_EQ(field(slots[1], "error"), "skipped: the tab failed to open");
  EXPECT_FALSE(failed.as_object().contains("output"));

  auto unknown = out.at("tabs").as_array()[1];
  EXPECT_EQ(field(unknown, "error"), "tab not found: abcdef0");
  for (const auto& slot : unknown.at("results").as_array()) EXPECT_EQ(field(slot, "error"), "skipped");
  EXPECT_EQ(logger_->Entries().size(), 1u);  // only the open ran
}

// A page that leaves for a denied host as it loads: the agent learns of the
// block in the open's slot, not of a deadline.
TEST_F(ToolCallTest, AnOpenWhosePageLeavesForADeniedHostAnswersWithTheBlock) {
  auto policy = policy::parsePolicy("network:\n  deny:\n    - host: 'localhost:*'\n", "reading policy");
  ASSERT_TRUE(policy) << policy.error().Message();
  ASSERT_TRUE(policy->Validate());
  ASSERT_TRUE(browser().ReloadPolicy(std::make_shared<const policy::Policy>(*std::move(policy))));
  const auto denied = fmt::format("http://localhost:{}", server().Port());
  auto out = answer(fmt::format(R"JSON({{"tabs":[{{"tab":"new","output":"none","actions":[
      {{"action":"open","url":"{}","reason":"test"}}]}}]}})JSON",
                                url("/policy/leaves_while_loading.html?target=" + denied)));
  const auto slots = out.at("tabs").at(0).at("results").as_array();
  EXPECT_EQ(field(slots.at(0), "error"),
            fmt::format("request blocked by policy: GET {}/kinds/left (rule: host=localhost:*)", denied));
}

// Only an inline screenshot is an image of the answer; one for a file names
// the file, and a file that cannot be written fails its slot and its audit
// entry, with nothing written.
TEST_F(ToolCallTest, ScreenshotsGoInlineOrToAFileAtAnAbsolutePath) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  auto dir = TempDir::Create("ovrin-shots").value();
  auto written = (dir.Path() / "shot.jpg").string();
  auto unwritable = (dir.Path() / "missing" / "shot.jpg").string();
  auto result = call(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"none","actions":[
      {{"action":"screenshot","reason":"test"}},{{"action":"screenshot","path":"{}","reason":"test"}},
      {{"action":"screenshot","path":"shot.jpg","reason":"test"}},{{"action":"screenshot","path":"{}","reason":"test"}}]}}]}})JSON",
                                 tab->ID(), written, unwritable));
  ASSERT_FALSE(result.isError) << result.content.front().text;
  ASSERT_EQ(result.content.size(), 2u);
  EXPECT_EQ(result.content[1].mimeType, "image/jpeg");
  auto slots = parsed(result).at("tabs").as_array()[0].at("results").as_array();
  EXPECT_EQ(field(slots[0], "target"), "inline");
  EXPECT_EQ(field(slots[1], "target"), written);
  EXPECT_EQ(field(slots[2], "error"), "writing screenshot to shot.jpg: the path must be absolute");
  EXPECT_EQ(field(slots[3], "target"), unwritable);
  const auto failed = field(slots[3], "error");
  EXPECT_TRUE(failed.starts_with("writing screenshot to " + unwritable + ": ")) << failed;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
  std::ifstream file(written, std::ios::binary);
  std::string head(2, '\0');
  file.read(head.data(), 2);
  EXPECT_EQ(head, "\xFF\xD8");
  EXPECT_EQ(modeOf(written), std::filesystem::perms(0600));

  auto entries = logger_->Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].target, unwritable);
  ASSERT_TRUE(entries[3].error);
  EXPECT_EQ(entries[3].error->Message(), failed);
}

// A group's title and url are the tab's once its actions and output are
// done. This page's title counts its loads: reading it loads nothing again.
TEST_F(ToolCallTest, AGroupsTitleAndURLAreReadAfterItsOutput) {
  auto loads = std::make_shared<std::atomic<int>>(0);
  server().AddRoute("/counted.html", [loads](const HTTPRequest&) {
    return HTTPResponse{.contentType = "text/html",
                        .body = fmt::format("<!doctype html><title>Load {}</title><h1>Only text</h1>", ++*loads)};
  });
  auto out = answer(fmt::format(R"JSON({{"tabs":[
      {{"tab":"new","output":"snapshot","actions":[{{"action":"open","url":"{}","reason":"test"}}]}},
      {{"tab":"new","output":"html","actions":[{{"action":"open","url":"{}","reason":"test"}},
                                               {{"action":"open","url":"{}","reason":"test"}}]}}]}})JSON",
                                url("/counted.html"), url("/tabwright/page.html"), url("/tabwright/second.html")));
  auto groups = out.at("tabs").as_array();
  EXPECT_EQ(field(groups[0], "title"), "Load 1");
  EXPECT_EQ(field(groups[0], "url"), url("/counted.html"));
  EXPECT_EQ(field(groups[1], "title"), "Second page");
  EXPECT_EQ(field(groups[1], "url"), url("/tabwright/second.html"));
}

TEST_F(ToolCallTest, AnOutputAfterCloseFailsInTheGroupWithItsName) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  auto out = answer(fmt::format(
      R"JSON({{"tabs":[{{"tab":"{}","output":"snapshot","actions":[{{"action":"close","reason":"done"}}]}}]}})JSON",
      tab->ID()));
  auto group = out.at("tabs").as_array()[0];
  EXPECT_EQ(field(group, "error"), "snapshot output failed: tab closed");
  EXPECT_FALSE(group.as_object().contains("title"));
  auto entries = logger_->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "close");
  EXPECT_EQ(entries[0].url, url("/tabwright/page.html"));
  EXPECT_EQ(entries[0].data, tab->ID());
}

TEST_F(ToolCallTest, ElementActionsNameTheirTargetEvenWhenTheyFail) {
  auto tab = open("/actions/refusals.html");
  ASSERT_TRUE(tab);
  auto page = tab->Snapshot(ctx(), snapshot::SnapshotDefault, {}).value();
  auto out = answer(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"none","actions":[
      {{"action":"click","id":"{}","reason":"test"}},
      {{"action":"click","id":"abcdef0","reason":"test"}},
      {{"action":"click","id":"{}","reason":"test"}}]}}]}})JSON",
                                tab->ID(), idOf(page, R"(button "Disabled")"), idOf(page, R"(button "Save")")));
  auto slots = out.at("tabs").as_array()[0].at("results").as_array();
  EXPECT_EQ(field(slots[0], "target"), R"(button "Disabled")");
  EXPECT_EQ(field(slots[0], "error"), R"(element disabled: button "Disabled")");
  EXPECT_EQ(field(slots[1], "target"), "abcdef0");
  EXPECT_TRUE(field(slots[1], "error").starts_with(R"(no element with id "abcdef0" on this page)"));
  EXPECT_EQ(field(slots[2], "target"), R"(button "Save")");
  EXPECT_FALSE(slots[2].as_object().contains("error"));

  auto entries = logger_->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].target, R"(button "Disabled")");
  ASSERT_TRUE(entries[0].error);
  EXPECT_TRUE(is<browser::NotEnabled>(*entries[0].error));
  EXPECT_EQ(entries[1].target, "abcdef0");
  EXPECT_EQ(entries[2].action, "click");
  EXPECT_EQ(entries[2].data, tab->ID());
}

// The dialog's text is the page's: fenced in the result, the refusal and the
// output alike, and carried into the audit entries.
TEST_F(ToolCallTest, AnAgentLearnsOfADialogAndAnswersItWithAKey) {
  auto tab = open("/tabwright/dialogs.html");
  ASSERT_TRUE(tab);
  const std::string openConfirm =
      R"(a confirm dialog is open: "Delete everything?"; press Enter to accept or Escape to dismiss)";
  auto first = call(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"snapshot","actions":[
      {{"action":"click","id":"{}","reason":"test"}},
      {{"action":"scroll","reason":"test"}}]}}]}})JSON",
                                tab->ID(), idOf(snapshot(tab), R"(button "Delete")")));
  // The click's result, the scroll's refusal, the output.
  EXPECT_EQ(fencedTexts(first.content.front().text), std::vector<std::string>(3, openConfirm));

  auto second = call(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"none","actions":[
      {{"action":"key","key":"Enter","reason":"test"}},
      {{"action":"eval","js":"document.getElementById('status').textContent","reason":"test"}}]}}]}})JSON",
                                 tab->ID()));
  EXPECT_EQ(fencedTexts(second.content.front().text),
            (std::vector<std::string>{R"(accepted the confirm dialog: "Delete everything?")", "deleted"}));

  auto entries = logger_->Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].data, tab->ID() + "; " + openConfirm);
  EXPECT_EQ(entries[2].data, tab->ID() + R"(; accepted the confirm dialog: "Delete everything?")");
}

// A key press that leaves the page, answered by a server that takes its
// time: the group's snapshot, as the agent reads it, is the page the key led
// to, never the search page it left (whose ids would be dead by then), in
// the front tab or one behind it.
TEST_F(ToolCallTest, AKeyThatLeavesThePageAnswersWithTheNextOne) {
  server().AddRoute("/actions/found", [](const HTTPRequest&) {
    std::this_thread::sleep_for(350ms);
    return HTTPResponse{.contentType = "text/html", .body = fixtureText("actions/found.html")};
  });
  struct Case {
    std::string name;
    std::string typed;    // into the search box first, when not empty
    std::string focused;  // the element focused before the key, when not the box
    std::string key;
    std::string query;  // of the results page it leads to
    bool behind = false;  // in a tab behind another
  };
  const Case cases[] = {
      {"Enter in the search box", "kittens", "", "Enter", "kittens"},
      {"Space on the submit button", "puppies", "go", "Space", "puppies"},
      {"Enter on a link", "", "all", "Enter", "everything"},
      {"Enter in the search box of a tab behind another", "kittens", "", "Enter", "kittens", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tab = open("/actions/search.html");
    ASSERT_TRUE(tab);
    // Opened after it, in front of it, until the case ends.
    auto front = c.behind ? open("/tabwright/page.html") : nullptr;
    std::string before;
    if (!c.typed.empty()) {
      before += fmt::format(R"({{"action":"type","id":"{}","text":"{}","reason":"test"}},)",
                            idOf(snapshot(tab), R"(textbox "Search")"), c.typed);
    }
    if (!c.focused.empty()) {
      before += fmt::format(
          R"JSON({{"action":"eval","js":"document.getElementById('{}').focus()","reason":"test"}},)JSON", c.focused);
    }
    auto out = answer(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"snapshot","actions":[{}
        {{"action":"key","key":"{}","reason":"test"}}]}}]}})JSON",
                                  tab->ID(), before, c.key));
    const auto group = out.at("tabs").at(0);
    for (const auto& slot : group.at("results").as_array()) EXPECT_EQ(field(slot, "error"), "");
    EXPECT_EQ(field(group, "url"), url("/actions/found?q=" + c.query));
    const auto page = field(group, "output");
    EXPECT_THAT(page, ::testing::HasSubstr(fmt::format(R"(heading[1] "Results for {}")", c.query)));
    EXPECT_THAT(page, ::testing::Not(::testing::HasSubstr(R"(textbox "Search")")));
  }
}

// A roster row of the list a call ended with, by tab id.
std::optional<json::object> listedIn(const json::object& out, const std::string& id) {
  const auto* rows = out.at("browser").at(0).as_object().if_contains("tabs");
  if (rows == nullptr) return std::nullopt;
  for (const auto& row : rows->as_array()) {
    if (field(row, "tab") == id) return row.as_object();
  }
  return std::nullopt;
}

// The tab an action's report says it opened; empty when it names none.
std::string openedTab(const std::string& report) {
  constexpr std::string_view kLine = "opened tab ";
  const auto at = report.find(kLine);
  return at == std::string::npos ? "" : report.substr(at + kLine.size(), 7);
}

// A tab the page opens, at once or from about:blank once its content exists
// (as a notebook does), is told by the click that opened it and listed with
// its address by the same call.
TEST_F(ToolCallTest, AClickThatOpensATabSaysSoAndTheSameCallListsIt) {
  struct Case {
    std::string control;
    std::string address;
  };
  const std::vector<Case> cases = {
      {R"(link "Linked tab")", url("/tabwright/second.html?linked")},
      {R"(button "Later tab")", url("/tabwright/second.html?later")},
  };
  auto opener = open("/tabwright/opens_tabs.html");
  ASSERT_TRUE(opener);
  for (const auto& [control, address] : cases) {
    SCOPED_TRACE(control);
    auto out = answer(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"none","actions":[
        {{"action":"click","id":"{}","reason":"test"}}]}}],
        "browser":[{{"action":"list","reason":"test"}}]}})JSON",
                                  opener->ID(), idOf(snapshot(opener), control)));
    const auto slot = out.at("tabs").at(0).at("results").at(0);
    EXPECT_FALSE(slot.as_object().contains("error")) << field(slot, "error");
    const auto id = openedTab(field(slot, "result"));
    ASSERT_EQ(id.size(), 7u) << field(slot, "result");
    EXPECT_EQ(field(slot, "result"), fmt::format("opened tab {} at \"{}\"", id, address));
    const auto row = listedIn(out, id);
    ASSERT_TRUE(row) << "not listed: " << id;
    EXPECT_EQ(field(*row, "url"), address);
    // The audit entry carries what the agent was told.
    EXPECT_EQ(logger_->Entries().at(logger_->Entries().size() - 2).data,
              fmt::format("{}; opened tab {} at \"{}\"", opener->ID(), id, address));
  }
}

// A tab that stays blank is told as such once the wait for it is spent, and
// the click still succeeds; the next action opens none.
TEST_F(ToolCallTest, AClickWhoseTabStaysBlankSucceedsAndSaysSo) {
  auto opener = open("/tabwright/opens_tabs.html");
  ASSERT_TRUE(opener);
  auto out = answer(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"none","actions":[
      {{"action":"click","id":"{}","reason":"test"}},
      {{"action":"eval","js":"1","reason":"test"}}]}}],
      "browser":[{{"action":"list","reason":"test"}}]}})JSON",
                                opener->ID(), idOf(snapshot(opener), R"(button "Blank tab")")));
  const auto slots = out.at("tabs").at(0).at("results").as_array();
  EXPECT_FALSE(slots.at(0).as_object().contains("error")) << field(slots.at(0), "error");
  const auto id = openedTab(field(slots.at(0), "result"));
  ASSERT_EQ(id.size(), 7u) << field(slots.at(0), "result");
  EXPECT_EQ(field(slots.at(0), "result"), fmt::format("opened tab {}, still blank (listed once it shows a page)", id));
  EXPECT_EQ(field(slots.at(1), "result"), "1");
  EXPECT_FALSE(listedIn(out, id));
}

// A tab the click opens and the page closes again at once is never told as
// open: it is left out once gone by the action's end, or told as closed.
TEST_F(ToolCallTest, AClickWhoseTabClosesAtOnceDoesNotTellItOpen) {
  auto opener = open("/tabwright/opens_tabs.html");
  ASSERT_TRUE(opener);
  auto out = answer(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"none","actions":[
      {{"action":"click","id":"{}","reason":"test"}}]}}],
      "browser":[{{"action":"list","reason":"test"}}]}})JSON",
                                opener->ID(), idOf(snapshot(opener), R"(button "Closed tab")")));
  const auto slot = out.at("tabs").at(0).at("results").at(0);
  EXPECT_FALSE(slot.as_object().contains("error")) << field(slot, "error");
  const auto result = field(slot, "result");
  const auto id = openedTab(result);
  if (!id.empty()) {
    EXPECT_EQ(result, fmt::format("opened tab {}, closed again", id));
    EXPECT_FALSE(listedIn(out, id));
  }
}

// The roster taken after a group closed its tab never shows that tab, however
// soon it comes.
TEST_F(ToolCallTest, ATabClosedByAGroupIsNeverInTheSameCallsList) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    SCOPED_TRACE(attempt);
    auto tab = open("/tabwright/page.html");
    ASSERT_TRUE(tab);
    const auto id = tab->ID();
    tab.reset();
    auto out = answer(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"none","actions":[
        {{"action":"close","reason":"test"}}]}}],
        "browser":[{{"action":"list","reason":"test"}}]}})JSON",
                                  id));
    EXPECT_FALSE(out.at("tabs").at(0).at("results").at(0).as_object().contains("error"));
    EXPECT_FALSE(listedIn(out, id)) << "closed tab " << id << " listed";
  }
}

// Texts a page or an agent shapes (a URL with 403 in it, an exception that
// says "connection refused") and a value past the message limit each cost
// their own action only; the one connection every agent shares stays.
TEST_F(ToolCallTest, NoPageShapedErrorOrHugeValueCutsTheConnection) {
  settings()->Update([](config::Config& config) { config.timeout = std::chrono::minutes(1); });
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  auto out = answer(fmt::format(R"JSON({{"tabs":[{{"tab":"{}","output":"none","actions":[
      {{"action":"open","url":"http://127.0.0.1:9/item/4031","reason":"test"}},
      {{"action":"eval","js":"(()=>{{throw new Error('connection refused')}})()","reason":"test"}},
      {{"action":"eval","js":"Promise.reject(new Error('websocket: close 1006'))","reason":"test"}},
      {{"action":"eval","js":"'x'.repeat(5_000_000)","reason":"test"}},
      {{"action":"eval","js":"'still ' + 'here'","reason":"test"}}]}}]}})JSON",
                                tab->ID()));
  auto slots = out.at("tabs").as_array()[0].at("results").as_array();
  ASSERT_EQ(slots.size(), 5u);
  EXPECT_TRUE(field(slots[0], "error").starts_with("navigating to http://127.0.0.1:9/item/4031: "))
      << field(slots[0], "error");
  EXPECT_NE(field(slots[1], "error").find("connection refused"), std::string::npos) << field(slots[1], "error");
  EXPECT_NE(field(slots[2], "error").find("websocket: close 1006"), std::string::npos) << field(slots[2], "error");
  auto huge = field(slots[3], "result");
  EXPECT_TRUE(huge.ends_with("… (cut at 1 MiB of 4.8 MiB)")) << field(slots[3], "error") << huge.substr(huge.size() - std::min<std::size_t>(80, huge.size()));
  EXPECT_EQ(field(slots[4], "result"), "still here");
  EXPECT_TRUE(browser().IsConnected());
}

TEST_F(ToolCallTest, ALostBrowserFailsTheWholeCallAndClosesTheConnection) {
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  auto id = tab->ID();
  tab.reset();
  std::jthread killer([&] {
    std::this_thread::sleep_for(500ms);
    chromium().Kill();
  });
  auto result = call(fmt::format(R"JSON({{"tabs":[
      {{"tab":"{}","output":"none","actions":[{{"action":"eval","js":"new Promise(r => setTimeout(r, 60000))","reason":"test"}}]}},
      {{"tab":"new","output":"none","actions":[{{"action":"open","url":"{}","reason":"test"}}]}}]}})JSON",
                                 id, url("/tabwright/second.html")));
  killer.join();
  EXPECT_TRUE(result.isError);
  EXPECT_EQ(result.content.front().text,
            "Chrome is not running or remote debugging is not enabled. Open the Ovrin app and click Connect");
  EXPECT_FALSE(browser().IsConnected());
}

// A step that runs out of time on a browser that answers nothing ends the
// whole call, where each later step would have waited out its own deadline;
// the connection dropped for it is told as lost.
TEST_F(ToolCallTest, AFrozenBrowserFailsTheWholeCallAfterOneStep) {
  struct Losses {
    std::mutex mu;
    std::condition_variable told;
    int count = 0;
  };
  auto losses = std::make_shared<Losses>();
  ASSERT_TRUE(browser().Close());
  browser().WithOnLost([losses] {
    std::lock_guard lock(losses->mu);
    ++losses->count;
    losses->told.notify_all();
  });
  ASSERT_TRUE(browser().Connect(ctx()));
  settings()->Update([](config::Config& config) { config.timeout = std::chrono::seconds(1); });
  auto tab = open("/tabwright/page.html");
  ASSERT_TRUE(tab);
  auto id = tab->ID();
  tab.reset();
  chromium().Freeze();
  auto result = call(fmt::format(R"JSON({{"tabs":[
      {{"tab":"{}","output":"snapshot","actions":[{{"action":"eval","js":"1","reason":"test"}}]}},
      {{"tab":"new","output":"snapshot","actions":[{{"action":"open","url":"{}","reason":"test"}}]}}],
      "browser":[{{"action":"list","reason":"test"}}]}})JSON",
                                 id, url("/tabwright/second.html")));
  chromium().Thaw();
  EXPECT_TRUE(result.isError);
  EXPECT_EQ(result.content.front().text,
            "Chrome is not running or remote debugging is not enabled. Open the Ovrin app and click Connect");
  EXPECT_FALSE(browser().IsConnected());
  std::unique_lock lock(losses->mu);
  EXPECT_TRUE(losses->told.wait_for(lock, 30s, [&] { return losses->count > 0; }));
  EXPECT_EQ(losses->count, 1);
}

}  // namespace
}  // namespace ovrin::test
