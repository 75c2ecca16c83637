/*
 * Checks how browser events reach independent streams, and how waits for events switch protocol
 * domains on and off. Streams and waits are set up before the action that causes the event, then
 * read afterwards. The wait tests look at the connection's domain table by session id to see who
 * still keeps Network enabled, and at how a wait ends when nothing matches: by its deadline or by
 * the closing connection.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/browser_fixture.h"
#include "devtools/json_fields.h"
#include "devtools/page_state.h"

namespace ovrin::test {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using devtools::EventCallback;
using devtools::stringField;

using EventsTest = DevtoolsTest;

// The id of the first Target.targetCreated the stream delivers.
std::string createdTarget(devtools::EventStream& stream, const Context& ctx) {
  // Other events are skipped. A failed read, such as the context running out, comes back as text,
  // so the caller's comparison fails and shows the reason.
  for (;;) {
    auto event = stream.Next(ctx);
    if (!event) return "error: " + event.error().Message();
    if ((*event)->method == "Target.targetCreated") return stringField((*event)->params.at("targetInfo"), "targetId");
  }
}

TEST_F(EventsTest, EveryEventReachesEverySubscriber) {
  auto first = browser().Events();
  auto second = browser().Events(std::nullopt);

  auto page = browser().CreatePage(ctx());
  ASSERT_TRUE(page) << page.error().Message();

  // Each stream is read to its own match, one after the other: what the first takes must not be
  // missing from the second.
  EXPECT_EQ(createdTarget(first, ctx()), page->TargetID());
  EXPECT_EQ(createdTarget(second, ctx()), page->TargetID());
}

TEST_F(EventsTest, WaitsShareTheDomainTheyEnabledAndTheLastDisablesIt) {
  auto page = open("/devtools/blank.html");
  auto& domains = (*page.State()->GetConnection())->Domains();
  ASSERT_FALSE(domains.IsEnabled(page.SessionID(), "Network"));

  // The marker is captured by value because the returned callback outlives this call. Both
  // requests fetch the same file, and the query string alone tells them apart.
  auto requestFor = [](std::string marker) {
    return EventCallback{"Network.requestWillBeSent", [marker](const json::object& params) {
                           return stringField(devtools::field(params, "request"), "url").ends_with(marker);
                         }};
  };
  auto first = page.WaitEvents({requestFor("?first")});
  ASSERT_TRUE(first) << first.error().Message();
  auto second = page.WaitEvents({requestFor("?second")});
  ASSERT_TRUE(second) << second.error().Message();
  EXPECT_TRUE(domains.IsEnabled(page.SessionID(), "Network"));

  // Both requests go out before either wait runs, so the second wait must still find its event
  // after the first has finished.
  ASSERT_TRUE(page.Eval("() => Promise.all([fetch('/devtools/blank.html?first'), fetch('/devtools/blank.html?second')])"));
  ASSERT_TRUE(first->Wait());
  EXPECT_TRUE(domains.IsEnabled(page.SessionID(), "Network")) << "the second wait still needs it";
  ASSERT_TRUE(second->Wait());
  EXPECT_FALSE(domains.IsEnabled(page.SessionID(), "Network"));

  // A wait is good for one run; a second gives an error instead of waiting again.
  auto again = first->Wait();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "event wait already ran");
}

TEST_F(EventsTest, WaitLeavesADomainEnabledByACommandAlone) {
  auto page = open("/devtools/blank.html");
  auto& domains = (*page.State()->GetConnection())->Domains();
  ASSERT_TRUE(page.Call("Network.enable"));

  auto [short_ctx, cancel] = withTimeout(ctx(), 200ms);
  // The predicate rejects every request, so the 200 ms deadline is what ends this wait.
  auto wait = page.WithContext(short_ctx).WaitEvents({{"Network.requestWillBeSent", [](const json::object&) { return false; }}});
  ASSERT_TRUE(wait) << wait.error().Message();
  auto waited = wait->Wait();

  ASSERT_FALSE(waited);
  EXPECT_TRUE(is<DeadlineExceeded>(waited.error()));
  // Unlike in the test above, Network was on before the wait began, so the wait's end must not
  // turn it off.
  EXPECT_TRUE(domains.IsEnabled(page.SessionID(), "Network"));
}

TEST_F(EventsTest, WaitEndsWhenTheConnectionCloses) {
  auto page = open("/devtools/blank.html");
  auto wait = page.WaitEvents({{"Page.frameNavigated", [](const json::object&) { return false; }}});
  ASSERT_TRUE(wait) << wait.error().Message();

  // Closed before Wait is called: the wait must report the lost connection, not sit until the
  // test's deadline.
  ASSERT_TRUE(browser().Close());
  auto waited = wait->Wait();
  ASSERT_FALSE(waited);
  EXPECT_TRUE(is<devtools::TransportError>(waited.error())) << waited.error().Message();
}

}  // namespace
}  // namespace ovrin::test
