/*
 * Follows a page through its life: attaching to a target, navigating, moving through history,
 * settling and ending with its target. Waits for a load are created before the navigation they
 * belong to, then matched by loader ID when the client started it. Changes that arrive later as
 * events are polled for. The last test runs through the relay and compares the activity watcher
 * with the page's own view after each kind of document change.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include <functional>
#include <set>
#include <thread>

#include "browser/browser_fixture.h"
#include "browser/devtools_relay.h"
#include "devtools/element.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/page_activity.h"
#include "devtools/page_navigation.h"
#include "devtools/websocket_transport.h"
#include "support/wait.h"

namespace ovrin::test {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using devtools::Page;
using devtools::stringField;
using ::testing::HasSubstr;

using PageTest = DevtoolsTest;

// An error comes back as text, so polling for a title simply sees no match while a document is
// being replaced and tries again.
std::string title(const Page& page) {
  auto value = page.Eval("() => document.title");
  return value ? std::string(value->as_string()) : "error: " + value.error().Message();
}

TEST_F(PageTest, ConcurrentAttachesOfOneTargetShareOnePage) {
  // Created with a bare protocol command, so attaching is left to the threads below.
  auto created = browser().Call(ctx(), "Target.createTarget", {{"url", "about:blank"}});
  ASSERT_TRUE(created) << created.error().Message();
  auto targetID = stringField(*created, "targetId");
  auto events = browser().Events();

  // Sized up front and not resized while the threads run: each writes its own element, so no lock
  // is needed.
  std::vector<std::string> sessions(4);
  {
    // The inner scope joins the threads when it ends, so the sessions are complete before they are
    // compared.
    std::vector<std::jthread> attachers;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      attachers.emplace_back([&, i] {
        auto page = browser().PageFromTarget(ctx(), targetID);
        sessions[i] = page ? page->SessionID() : "error: " + page.error().Message();
      });
    }
  }
  EXPECT_THAT(sessions, ::testing::Each(sessions.front()));
  auto page = browser().PageFromTarget(ctx(), targetID);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->SessionID(), sessions.front());
  EXPECT_TRUE(page->WithContext(ctx()).Eval("() => 1")) << "the cached session works";

  // Every session but the cached one was detached again. Their events came
  // before the replies the attachers waited for, so they are queued already.
  std::set<std::string> attached, detached;
  auto [drain_ctx, cancel] = withTimeout(ctx(), 2s);
  // Ends when Next fails, normally at the 2 s deadline, so this loop takes about that long even
  // when everything is right.
  while (auto event = events.Next(drain_ctx)) {
    if ((*event)->method == "Target.attachedToTarget") attached.insert(stringField((*event)->params, "sessionId"));
    if ((*event)->method == "Target.detachedFromTarget") detached.insert(stringField((*event)->params, "sessionId"));
  }
  // If four sessions were attached and one kept, three remain here and must equal the three
  // detached. If the threads shared a single attach, both sets are empty.
  attached.erase(page->SessionID());
  EXPECT_EQ(attached, detached);
}

TEST_F(PageTest, PageEndsWhenItsTargetIsClosed) {
  auto page = open("/devtools/blank.html");
  EXPECT_FALSE(page.AttachmentContext().Done());

  ASSERT_TRUE(browser().Call(ctx(), "Target.closeTarget", {{"targetId", page.TargetID()}}));
  // The target's end reaches the client as an event, after the reply to the command, so it is
  // polled for.
  EXPECT_TRUE(waitUntil([&] { return page.AttachmentContext().Done(); }, 10s));

  // The client must still be usable after one of its pages has ended.
  auto replacement = open("/devtools/blank.html");
  EXPECT_EQ(title(replacement), "Blank");
}

TEST_F(PageTest, NavigationWaitsForTheLoadOfItsOwnLoader) {
  auto page = open("/devtools/blank.html");

  auto load = page.Navigation().WaitNavigation("load");
  auto navigation = page.Navigation().NavigateWithResult(url("/hello.html"));
  ASSERT_TRUE(navigation) << navigation.error().Message();
  EXPECT_FALSE(navigation->loaderID.empty());
  // The loader ID ties the wait to this navigation, so the load of another document does not
  // satisfy it.
  ASSERT_TRUE(load.Wait(navigation->loaderID));
  EXPECT_EQ(title(page), "Hello");

  // Moving to a fragment keeps the document, so there is no new loader and no load to wait for;
  // the empty ID tells the caller so.
  auto sameDocument = page.Navigation().NavigateWithResult(url("/hello.html#greeting"));
  ASSERT_TRUE(sameDocument) << sameDocument.error().Message();
  EXPECT_TRUE(sameDocument->loaderID.empty());
}

TEST_F(PageTest, FailedNavigationCarriesTheBrowsersReason) {
  auto page = open("/devtools/blank.html");
  // A server started and stopped again leaves a port on which nothing listens. The URL is taken
  // while it still runs.
  auto closed = FixtureServer::Start();
  ASSERT_TRUE(closed);
  auto unreachable = closed->URL("/");
  closed->Stop();

  auto navigation = page.Navigation().NavigateWithResult(unreachable);
  ASSERT_FALSE(navigation);
  const auto* error = as<devtools::NavigationError>(navigation.error());
  ASSERT_NE(error, nullptr) << navigation.error().Message();
  EXPECT_EQ(error->reason, "net::ERR_CONNECTION_REFUSED");
  EXPECT_EQ(navigation.error().Message(), "navigation failed: net::ERR_CONNECTION_REFUSED");
}

TEST_F(PageTest, BackForwardAndReloadMoveThroughHistory) {
  auto page = open("/devtools/blank.html");
  auto load = page.Navigation().WaitNavigation("load");
  auto navigation = page.Navigation().NavigateWithResult(url("/hello.html"));
  ASSERT_TRUE(navigation && load.Wait(navigation->loaderID));

  ASSERT_TRUE(page.Navigation().NavigateBack());
  // Going back is not tied to a load here; the title shows when the earlier document is in place.
  EXPECT_TRUE(waitUntil([&] { return title(page) == "Blank"; }, 10s));
  ASSERT_TRUE(page.Navigation().NavigateForward());
  EXPECT_TRUE(waitUntil([&] { return title(page) == "Hello"; }, 10s));

  // A property of window lives as long as its document, so its absence afterwards proves that
  // Reload made a new one.
  ASSERT_TRUE(page.Eval("() => { window.marker = 'set'; }"));
  ASSERT_TRUE(page.Navigation().Reload());
  ASSERT_TRUE(page.Navigation().WaitLoad());
  auto marker = page.Eval("() => typeof window.marker");
  ASSERT_TRUE(marker);
  // This is the string typeof yields, not a missing value.
  EXPECT_EQ(marker->as_string(), "undefined");
}

TEST_F(PageTest, WindowActivationAndHTML) {
  auto page = open("/hello.html");

  auto window = page.GetWindow();
  ASSERT_TRUE(window) << window.error().Message();
  // A window without a width counts as 0 and fails the check.
  EXPECT_GT(window->width.value_or(0), 0);
  EXPECT_TRUE(page.Activate());

  auto html = page.HTML();
  ASSERT_TRUE(html) << html.error().Message();
  EXPECT_THAT(*html, ::testing::StartsWith("<html>"));
  EXPECT_THAT(*html, HasSubstr("Hello from the fixtures"));
}

// The pages change every 10 ms and the windows are 500 ms long: only a
// renderer held still for half a second, which no loaded machine does,
// would read as quiet.
TEST_F(PageTest, DOMStabilityWaitsForMutationsToStop) {
  // Started once the wait can see them, so a wait that did not wait misses items.
  auto settling = open("/devtools/mutating.html");
  eval(settling, "() => addItems(20)");
  EXPECT_TRUE(devtools::waitDOMStable(settling, 500ms, 0));
  // Twenty items at one every 10 ms take about 200 ms, so a wait that returned at once would find
  // fewer.
  EXPECT_EQ(eval(settling, "() => document.querySelectorAll('li').length"), 20);

  auto restless = open("/devtools/mutating.html");
  eval(restless, "() => addItems(Infinity)");
  // Room for five quiet windows of 500 ms: the wait fails because the page keeps changing, not for
  // lack of time.
  auto [short_ctx, cancel] = withTimeout(ctx(), 2500ms);
  auto never = devtools::waitDOMStable(restless.WithContext(short_ctx), 500ms, 0);
  ASSERT_FALSE(never);
  EXPECT_TRUE(is<DeadlineExceeded>(never.error()));

  // A clock ticking among 150 items is a change the 1 % rule tolerates,
  // though the page never stands still.
  auto ticking = open("/devtools/ticking.html");
  // One per cent of 150 items is 1.5, so one changed item stays below it. The threshold of 0 used
  // further down tolerates none.
  EXPECT_TRUE(devtools::waitDOMStable(ticking, 250ms, 0.01));
  auto [tick_ctx, tick_cancel] = withTimeout(ctx(), 2500ms);
  auto still = devtools::waitDOMStable(ticking.WithContext(tick_ctx), 500ms, 0);
  ASSERT_FALSE(still);
  EXPECT_TRUE(is<DeadlineExceeded>(still.error()));
}

// The watcher's world is remembered per document: after each way a page's
// document changes, the watcher asked is the new document's, answers about
// what the page holds now, and its script was sent once per document.
TEST_F(PageTest, TheWatcherAnswersForTheCurrentDocumentAfterItChanges) {
  auto relayed = relayedPage("/devtools/blank.html");
  ASSERT_TRUE(relayed.page);
  auto& page = *relayed.page;
  ASSERT_TRUE(page.Navigation().WaitLoad());

  // The world remembered and one looked up afresh give the same watcher.
  auto mark = [&] {
    // The order matters: the remembered world is asked first, so that the fresh lookup cannot
    // correct a stale answer before it is seen.
    auto got = devtools::activityMark(page);
    EXPECT_TRUE(got) << got.error().Message();
    auto afresh = devtools::activityMark(page, {.nextDocument = true});
    EXPECT_TRUE(afresh) << afresh.error().Message();
    if (got && afresh) {
      EXPECT_EQ(got->watcher, afresh->watcher);
    }
    // An ASSERT cannot be used in a lambda that returns a value, so failures are recorded with
    // EXPECT and an empty mark is returned.
    return got.value_or(devtools::ActivityMark{});
  };
  // The page's own count of its elements, in its own world.
  auto elements = [&] { return eval(page, "() => document.getElementsByTagName('*').length").to_number<double>(); };
  auto restyledBody = [&] {
    // The body is fetched anew on each call, since a handle from the previous document would be
    // dead.
    auto body = page.Evaluate({.script = "() => document.body"});
    ASSERT_TRUE(body) << body.error().Message();
    auto element = page.ElementFromObject(*body);
    ASSERT_TRUE(element) << element.error().Message();
    auto since = devtools::sinceRestyled(*element);
    EXPECT_TRUE(since) << since.error().Message();
  };
  // The page navigates or rewrites itself, unseen by the client until asked.
  auto navigateTo = [&](std::string_view how, std::string_view path) {
    auto loaded = page.Navigation().WaitNavigation("load");
    // Serializing the URL as JSON gives a quoted and escaped JavaScript literal, and the doubled
    // braces are fmt's escape. With "assign" the script becomes () => { location.assign("..."); }.
    eval(page, fmt::format("() => {{ location.{}({}); }}", how, json::serialize(json::string(url(path)))));
    // No loader ID is given, because the page navigates itself and the client never receives one.
    ASSERT_TRUE(loaded.Wait());
  };
  struct Change {
    std::string name;
    std::function<void()> make;
    bool newDocument;
  };
  // Run in order, each starting from the document the previous one left. document.write replaces
  // the elements but keeps the document, so the watcher must stay the same and still count the new
  // elements.
  const std::vector<Change> changes = {
      {"nothing", [] {}, false},
      {"a navigation of its own", [&] { navigateTo("assign", "/devtools/elements.html"); }, true},
      {"document.write", [&] {
         eval(page, "() => { document.open(); document.write('<p>one</p><p>two</p><p>three</p>'); document.close(); }");
       }, false},
      {"location.replace", [&] { navigateTo("replace", "/devtools/blank.html"); }, true},
      {"a navigation by the client", [&] {
         auto loaded = page.Navigation().WaitNavigation("load");
         auto navigated = page.Navigation().NavigateWithResult(url("/devtools/elements.html"));
         ASSERT_TRUE(navigated) << navigated.error().Message();
         ASSERT_TRUE(loaded.Wait(navigated->loaderID));
       }, true},
  };
  auto before = mark();
  EXPECT_EQ(before.elements, elements());
  // Starts at 1 for the page opened first; the three changes marked as new documents bring it to
  // 4.
  int documents = 1;
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    change.make();
    auto now = mark();
    EXPECT_EQ(now.elements, elements());
    // Must hold both ways: a new watcher for a new document, and the same one otherwise.
    EXPECT_EQ(now.watcher != before.watcher, change.newDocument);
    restyledBody();
    documents += change.newDocument ? 1 : 0;
    before = now;
  }

  int scriptsSent = 0;
  for (const auto& command : relayed.relay->Commands()) {
    const auto* expression = command.params.if_contains("expression");
    // The watcher's script is recognised by the MutationObserver in its text; commands without a
    // string expression are passed over.
    if (expression != nullptr && expression->is_string() && std::string_view(expression->as_string()).contains("MutationObserver")) {
      ++scriptsSent;
    }
  }
  // More would mean the script is sent again within a document, for instance by the fresh lookups
  // in mark.
  EXPECT_EQ(scriptsSent, documents);
}

}  // namespace
}  // namespace ovrin::test
