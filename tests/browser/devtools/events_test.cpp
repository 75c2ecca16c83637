/*
 * Checks how browser events reach their subscribers and how event waits manage the domain they
 * depend on. WaitEvents sets a wait up and enables the domain, the page is then made to act, and
 * Wait blocks for the result and gives up its hold on the domain. The tests follow that hold
 * through the connection's domains(), asked by session id and domain name. A passed deadline, a
 * closed connection and a second Wait on the same object must each come back as an error.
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
using devtools::string_field;

using EventsTest = DevtoolsTest;

// The id of the first Target.targetCreated the stream delivers.
std::string created_target(devtools::EventStream& stream, const Context& ctx) {
  for (;;) {
    auto event = stream.next(ctx);
    if (!event) return "error: " + event.error().message();
    if ((*event)->method == "Target.targetCreated") return string_field((*event)->params.at("targetInfo"), "targetId");
  }
}

TEST_F(EventsTest, EveryEventReachesEverySubscriber) {
  // Both streams are opened before the page exists, so neither can miss its targetCreated event.
  auto first = browser().Events();
  auto second = browser().Events(std::nullopt);

  auto page = browser().CreatePage(ctx());
  ASSERT_TRUE(page) << page.error().message();

  EXPECT_EQ(created_target(first, ctx()), page->target_id());
  EXPECT_EQ(created_target(second, ctx()), page->target_id());
}

TEST_F(EventsTest, WaitsShareTheDomainTheyEnabledAndTheLastDisablesIt) {
  auto page = open("/devtools/blank.html");
  auto& domains = (*page.state()->connection())->domains();
  ASSERT_FALSE(domains.is_enabled(page.session_id(), "Network"));

  auto request_for = [](std::string marker) {
    // The marker is captured by value because the predicate outlives this call. Matching the end
    // of the URL tells the two fetches apart.
    return EventCallback{"Network.requestWillBeSent", [marker](const json::object& params) {
                           return string_field(devtools::field(params, "request"), "url").ends_with(marker);
                         }};
  };
  auto first = page.WaitEvents({request_for("?first")});
  ASSERT_TRUE(first) << first.error().message();
  auto second = page.WaitEvents({request_for("?second")});
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_TRUE(domains.is_enabled(page.session_id(), "Network"));

  ASSERT_TRUE(page.Eval("() => Promise.all([fetch('/devtools/blank.html?first'), fetch('/devtools/blank.html?second')])"));
  ASSERT_TRUE(first->Wait());
  EXPECT_TRUE(domains.is_enabled(page.session_id(), "Network")) << "the second wait still needs it";
  ASSERT_TRUE(second->Wait());
  EXPECT_FALSE(domains.is_enabled(page.session_id(), "Network"));

  // A wait is good for one run: the finished one reports an error instead of blocking again.
  auto again = first->Wait();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "event wait already ran");
}

TEST_F(EventsTest, WaitLeavesADomainEnabledByACommandAlone) {
  auto page = open("/devtools/blank.html");
  auto& domains = (*page.state()->connection())->domains();
  ASSERT_TRUE(page.Call("Network.enable"));

  auto [short_ctx, cancel] = with_timeout(ctx(), 200ms);
  // The predicate never matches, so the wait can end only in an error, here the 200 ms deadline.
  auto wait = page.WithContext(short_ctx).WaitEvents({{"Network.requestWillBeSent", [](const json::object&) { return false; }}});
  ASSERT_TRUE(wait) << wait.error().message();
  auto waited = wait->Wait();

  ASSERT_FALSE(waited);
  EXPECT_TRUE(is<DeadlineExceeded>(waited.error()));
  EXPECT_TRUE(domains.is_enabled(page.session_id(), "Network"));
}

TEST_F(EventsTest, WaitEndsWhenTheConnectionCloses) {
  auto page = open("/devtools/blank.html");
  auto wait = page.WaitEvents({{"Page.frameNavigated", [](const json::object&) { return false; }}});
  ASSERT_TRUE(wait) << wait.error().message();

  // The connection closes after the wait is set up, so the error has to come out of Wait.
  ASSERT_TRUE(browser().Close());
  auto waited = wait->Wait();
  ASSERT_FALSE(waited);
  EXPECT_TRUE(is<devtools::TransportError>(waited.error())) << waited.error().message();
}

}  // namespace
}  // namespace ovrin::test
