/*
 * Intercepts a page's requests and checks which are failed, continued or left alone. The page
 * issues fetches while the router's loop runs on a second thread and calls the handler. The
 * server's request counts show what really got through. The second test leaves the loop out and
 * reads the relay's command log instead, to see how interception was switched on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/json/parse.hpp>

#include <fmt/format.h>

#include "browser/browser_fixture.h"
#include "browser/devtools_relay.h"
#include "devtools/hijack_router.h"

namespace ovrin::test {
namespace {

namespace json = boost::json;
using devtools::Hijack;
using devtools::HijackRouter;
using devtools::Page;

class HijackTest : public DevtoolsTest {
 protected:
  void SetUp() override {
    DevtoolsTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // routes would be added to a fixture that is not set up.
    if (HasFatalFailure()) return;
    for (auto path : {"/api/blocked", "/api/passed", "/api/undecided"}) {
      server().AddRoute(path, [path](const HTTPRequest&) { return HTTPResponse{.body = std::string("real ") + path}; });
    }
  }

  // What the page gets for a fetch: the body, or the failure.
  static std::string fetch(const Page& page, std::string_view path) {
    // Both outcomes become one string: "200 OK:16" for /api/passed, whose body "real /api/passed"
    // has 16 characters, or "failed: " and the reason when the fetch rejects. The path is pasted
    // between single quotes, so it must not contain one.
    auto script = "() => fetch('" + std::string(path) +
                  "', { method: 'POST', body: 'payload' })"
                  ".then(r => r.status + ' ' + r.statusText + ':' + r.headers.get('content-length'), e => 'failed: ' + e.message)";
    auto value = page.Eval(script);
    if (!value) return "error: " + value.error().Message();
    return value->is_string() ? std::string(value->get_string()) : "not a string";
  }
};

// One handler decides for every pattern; what it leaves undecided is failed,
// never answered in the server's place.
TEST_F(HijackTest, TheHandlerContinuesOrFailsAndAnUndecidedRequestFails) {
  auto page = open("/devtools/blank.html");
  // The handler may run on the runner's thread while the test body reads the list, hence the lock
  // on both sides.
  std::mutex mu;
  std::vector<std::string> seen;
  // The question mark stands for one character, so p?ssed takes in passed.
  auto started = HijackRouter::Start(page, {"*/api/blocked", "*/api/p?ssed", "*/api/undecided"}, [&](Hijack& hijack) {
    const auto& request = hijack.Request();
    {
      std::lock_guard lock(mu);
      // Keeps the last path segment with its slash, so a line reads "POST /blocked payload"
      // whatever port the server got.
      seen.push_back(request.method + " " + request.url.substr(request.url.rfind('/')) + " " + request.body);
    }
    // Neither condition holds for /undecided, so the handler returns without a decision.
    if (request.url.ends_with("/blocked")) hijack.FailRequest("BlockedByClient");
    if (request.url.ends_with("/passed")) hijack.ContinueRequest();
  });
  ASSERT_TRUE(started) << started.error().Message();
  auto& router = **started;

  // Declared before the thread that writes it, so it outlives that thread.
  Status runOutcome;
  std::jthread runner([&] { runOutcome = router.Run(); });

  EXPECT_EQ(fetch(page, "/api/blocked"), "failed: Failed to fetch");
  EXPECT_EQ(fetch(page, "/api/passed"), "200 OK:" + std::to_string(std::string("real /api/passed").size()));
  EXPECT_EQ(fetch(page, "/api/undecided"), "failed: Failed to fetch");
  EXPECT_EQ(server().RequestCount("/api/blocked"), 0);
  EXPECT_EQ(server().RequestCount("/api/undecided"), 0);
  {
    std::lock_guard lock(mu);
    // The order is fixed because each fetch is awaited before the next begins.
    EXPECT_THAT(seen, ::testing::ElementsAre("POST /blocked payload", "POST /passed payload", "POST /undecided payload"));
  }

  ASSERT_TRUE(router.Stop());
  // Stop makes Run return; joining before the outcome is read keeps the two threads from touching
  // it at once.
  runner.join();
  ASSERT_FALSE(runOutcome);
  EXPECT_TRUE(is<Canceled>(runOutcome.error())) << runOutcome.error().Message();

  // Interception is off: the request reaches the server.
  EXPECT_EQ(fetch(page, "/api/blocked"), "200 OK:" + std::to_string(std::string("real /api/blocked").size()));
  EXPECT_EQ(server().RequestCount("/api/blocked"), 1);
}

// Turning interception on costs one command whatever the number of patterns,
// and what no pattern matches is never paused.
TEST_F(HijackTest, EveryPatternIsEnabledAtOnceAndOnlyTheyPause) {
  auto relayed = relayedPage("/devtools/blank.html");
  ASSERT_TRUE(relayed.page);
  auto& page = *relayed.page;

  std::vector<std::string> patterns;
  // Gives host0.test to host999.test, none of which is the fixture's server.
  for (int i = 0; i < 1000; ++i) patterns.push_back(fmt::format("*://host{}.test/*", i));
  auto started = HijackRouter::Start(page, patterns, [](Hijack& hijack) { hijack.ContinueRequest(); });
  ASSERT_TRUE(started) << started.error().Message();
  // No run loop: a paused request would hang this fetch until the test's deadline.
  EXPECT_EQ(fetch(page, "/api/passed"), "200 OK:" + std::to_string(std::string("real /api/passed").size()));

  std::vector<boost::json::object> enables;
  for (const auto& command : relayed.relay->Commands()) {
    if (command.method == "Fetch.enable") enables.push_back(command.params);
  }
  // One command carrying all 1000 patterns, not one command per pattern.
  ASSERT_EQ(enables.size(), 1u);
  EXPECT_EQ(enables[0].at("patterns").as_array().size(), patterns.size());
  (*started)->Abandon();
}

}  // namespace
}  // namespace ovrin::test
