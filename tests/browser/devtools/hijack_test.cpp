/*
 * Checks that a HijackRouter pauses the requests matching its patterns, lets handlers decide them
 * and stops doing so after Stop. The router's loop runs on a second thread while the test thread
 * fetches from the page, so each fetch returns once the loop has dealt with it. Outcomes are read
 * from two sides: the text the page sees and the number of requests the fixture server counted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/json/parse.hpp>

#include "browser/browser_fixture.h"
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
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // before server() is used.
    if (HasFatalFailure()) return;
    for (auto path : {"/api/blocked", "/api/passed", "/api/undecided"}) {
      server().add_route(path, [path](const HttpRequest&) { return HttpResponse{.body = std::string("real ") + path}; });
    }
  }

  // What the page gets for a fetch: the body, or the failure.
  static std::string fetch(const Page& page, std::string_view path) {
    // The script folds the outcome into one string. An untouched /api/passed gives "200 OK:16",
    // the 16 bytes of "real /api/passed"; a reply without a content-length header ends in "null".
    auto script = "() => fetch('" + std::string(path) +
                  "', { method: 'POST', body: 'payload' })"
                  ".then(r => r.status + ' ' + r.statusText + ':' + r.headers.get('content-length'), e => 'failed: ' + e.message)";
    auto value = page.Eval(script);
    if (!value) return "error: " + value.error().message();
    return value->is_string() ? std::string(value->get_string()) : "not a string";
  }
};

TEST_F(HijackTest, HandlersContinueFailOrLeaveTheRequestToTheEmptyAnswer) {
  auto page = open("/devtools/blank.html");
  auto created = HijackRouter::New(page);
  ASSERT_TRUE(created) << created.error().message();
  auto& router = **created;

  std::mutex mu;
  std::vector<std::string> seen;
  ASSERT_TRUE(router.Add("*/api/*", [&](Hijack& hijack) {
    const auto& request = hijack.request();
    {
      // The handler runs for the router's loop while the test thread reads the list later, hence
      // the lock.
      std::lock_guard lock(mu);
      seen.push_back(request.method + " " + request.url.substr(request.url.rfind('/')) + " " + request.body);
    }
    if (request.url.ends_with("/blocked")) hijack.FailRequest("BlockedByClient");
    if (request.url.ends_with("/passed")) hijack.ContinueRequest();
  }));
  // This pattern matches /api/blocked too and would continue it. The fetch must still fail, so the
  // first handler's decision has to stand.
  ASSERT_TRUE(router.Add("*/api/b?ocked", [](Hijack& hijack) { hijack.ContinueRequest(); }));

  Status run_outcome;
  std::jthread runner([&] { run_outcome = router.Run(); });

  EXPECT_EQ(fetch(page, "/api/blocked"), "failed: Failed to fetch");
  EXPECT_EQ(fetch(page, "/api/passed"), "200 OK:" + std::to_string(std::string("real /api/passed").size()));
  EXPECT_EQ(fetch(page, "/api/undecided"), "200 OK:null") << "an empty answer stands in";
  EXPECT_EQ(server().request_count("/api/blocked"), 0);
  EXPECT_EQ(server().request_count("/api/undecided"), 0);
  {
    std::lock_guard lock(mu);
    EXPECT_THAT(seen, ::testing::ElementsAre("POST /blocked payload", "POST /passed payload", "POST /undecided payload"));
  }

  ASSERT_TRUE(router.Stop());
  // Joining first makes the runner's write to run_outcome visible here.
  runner.join();
  ASSERT_FALSE(run_outcome);
  EXPECT_TRUE(is<Canceled>(run_outcome.error())) << run_outcome.error().message();

  // Interception is off: the request reaches the server.
  EXPECT_EQ(fetch(page, "/api/blocked"), "200 OK:" + std::to_string(std::string("real /api/blocked").size()));
  EXPECT_EQ(server().request_count("/api/blocked"), 1);
}

TEST_F(HijackTest, NothingIsPausedBeforeAPatternIsAdded) {
  auto page = open("/devtools/blank.html");
  auto created = HijackRouter::New(page);
  ASSERT_TRUE(created) << created.error().message();
  // No run loop: a paused request would hang this fetch until the test's deadline.
  EXPECT_EQ(fetch(page, "/api/passed"), "200 OK:" + std::to_string(std::string("real /api/passed").size()));
}

}  // namespace
}  // namespace ovrin::test
