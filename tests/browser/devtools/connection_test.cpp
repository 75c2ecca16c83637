/*
 * Checks the DevTools connection against a real Chromium: matching replies to callers, giving up
 * on a call, reporting errors and tracking enabled domains. Tests that look at the traffic or hold
 * it back wrap a dialled transport in a RecordingTransport and connect a second client over it,
 * keeping a raw pointer to the recorder. The others use the fixture's own browser or a client
 * dialled with special options. Several go on calling after a failure, to show whether the
 * connection outlived it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "browser/browser_fixture.h"
#include "browser/recording_transport.h"
#include "devtools/errors.h"
#include "devtools/page_state.h"
#include "devtools/protocol_error.h"

namespace ovrin::test {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using devtools::Page;
using ::testing::HasSubstr;

using ConnectionTest = DevtoolsTest;

// The expression must yield a string or a promise of one, as as_string throws on anything else. A
// failed call comes back as text, so a caller's comparison fails and shows the reason.
std::string evaluateText(const Page& page, std::string_view expression) {
  auto reply = page.Call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
  if (!reply) return "error: " + reply.error().Message();
  return std::string(reply->at("result").at("value").as_string());
}

TEST_F(ConnectionTest, ConcurrentCallsOnSeveralSessionsGetTheirOwnReplies) {
  auto recorder = std::make_unique<RecordingTransport>(dial());
  // Taken before the move, as client owns the recorder from then on; the pointer is good only
  // while client keeps the transport.
  auto* recording = recorder.get();
  auto client = connect(std::move(recorder));
  ASSERT_TRUE(client);

  std::vector<Page> pages;
  for (int i = 0; i < 3; ++i) {
    auto page = client->CreatePage(ctx());
    ASSERT_TRUE(page) << page.error().Message();
    pages.push_back(page->WithContext(ctx()));
    // An assignment evaluates to the assigned title. Each page gets a different one, so a reply
    // from the wrong session can be told by its text.
    ASSERT_EQ(evaluateText(pages.back(), fmt::format("document.title = 'page {}'", i)), fmt::format("page {}", i));
  }

  constexpr int kCallers = 8, kCallsEach = 25;
  // One list per caller: each thread appends only to its own, so no lock is needed.
  std::vector<std::vector<std::string>> mismatches(kCallers);
  {
    // The jthreads join when this block ends, before the lists are read.
    std::vector<std::jthread> callers;
    for (int caller = 0; caller < kCallers; ++caller) {
      callers.emplace_back([&, caller] {
        for (int call = 0; call < kCallsEach; ++call) {
          // Spreads every caller over all the pages: caller 2 on call 2 uses 4 % 3 = 1 and expects
          // "page 1 2-2".
          std::size_t which = static_cast<std::size_t>(caller + call) % pages.size();
          // A tag per call shows that each caller got the reply to its own request.
          auto expected = fmt::format("page {} {}-{}", which, caller, call);
          auto got = evaluateText(pages[which], fmt::format("document.title + ' {}-{}'", caller, call));
          if (got != expected) mismatches[static_cast<std::size_t>(caller)].push_back(got + " instead of " + expected);
        }
      });
    }
  }
  for (const auto& list : mismatches) EXPECT_THAT(list, ::testing::IsEmpty());

  // Ids count up from 1 without repeats.
  std::set<std::int64_t> ids;
  // The set drops duplicates, so its size equals the number of messages only if no id was used
  // twice.
  for (const auto& message : recording->Sent()) ids.insert(json::parse(message).at("id").as_int64());
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(ids.size(), recording->Sent().size());
}

TEST_F(ConnectionTest, EndedContextReturnsAtOnceWithoutWriting) {
  auto recorder = std::make_unique<RecordingTransport>(dial());
  auto* recording = recorder.get();
  auto client = connect(std::move(recorder));
  ASSERT_TRUE(client);
  // Counted after connecting, so the messages of the connection's own set-up do not blur the
  // comparison.
  auto before = recording->Sent().size();

  auto [ended, cancel] = withCancel(ctx());
  cancel();
  auto reply = client->Call(ended, "Browser.getVersion");

  ASSERT_FALSE(reply);
  EXPECT_TRUE(is<Canceled>(reply.error()));
  EXPECT_EQ(recording->Sent().size(), before);
}

TEST_F(ConnectionTest, ReplyAfterTheCallerGaveUpIsDropped) {
  auto page = open("/devtools/blank.html");
  // The call gives up at 50 ms while its promise settles at 400 ms, so the reply finds no caller
  // waiting.
  auto [short_ctx, cancel] = withTimeout(ctx(), 50ms);
  auto late = page.WithContext(short_ctx).Call(
      "Runtime.evaluate", {{"expression", "new Promise(r => setTimeout(() => r('late'), 400))"},
                           {"awaitPromise", true},
                           {"returnByValue", true}});
  ASSERT_FALSE(late);
  EXPECT_TRUE(is<DeadlineExceeded>(late.error()));

  // The browser answers in order: this reply comes after the late one.
  EXPECT_EQ(evaluateText(page, "new Promise(r => setTimeout(() => r('fresh'), 800))"), "fresh");
  EXPECT_EQ(evaluateText(page, "'still working'"), "still working");
}

TEST_F(ConnectionTest, SendStuckPastTheGraceClosesTheTransport) {
  auto recorder = std::make_unique<RecordingTransport>(dial());
  auto* recording = recorder.get();
  auto client = connect(std::move(recorder));
  ASSERT_TRUE(client);

  // Only after connecting, which needs its own sends to finish.
  recording->Stall();
  auto [short_ctx, cancel] = withTimeout(ctx(), 100ms);
  auto stuck = client->Call(short_ctx, "Browser.getVersion");
  ASSERT_FALSE(stuck);
  EXPECT_TRUE(is<DeadlineExceeded>(stuck.error()));
  // Checked without waiting: the transport has to be closed by the time the stuck call returns.
  EXPECT_TRUE(recording->Closed());

  // Runs under the test's live context, so the error comes from the closed transport and not from
  // a deadline.
  auto later = client->Call(ctx(), "Browser.getVersion");
  ASSERT_FALSE(later);
  EXPECT_TRUE(is<devtools::TransportError>(later.error())) << later.error().Message();
}

TEST_F(ConnectionTest, ProtocolErrorsCarryCodeMessageAndData) {
  auto unknown = browser().Call(ctx(), "Nope.method");
  ASSERT_FALSE(unknown);
  const auto* error = as<devtools::ProtocolError>(unknown.error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(*error, devtools::ProtocolError(-32601, "'Nope.method' wasn't found", ""));
  // Code, message and data are joined by spaces; the empty data leaves the space before the
  // closing brace.
  EXPECT_EQ(unknown.error().Message(), "{-32601 'Nope.method' wasn't found }");

  auto page = open("/devtools/blank.html");
  // This error answers a call on a page's session, where the first answered one on the browser
  // itself.
  auto bad = page.Call("DOM.resolveNode", {{"backendNodeId", 999999}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(is<devtools::ProtocolError>(bad.error())) << bad.error().Message();
}

// A reply past the message limit fails the call it answers, and only that
// call: the connection and every other call go on.
TEST_F(ConnectionTest, AReplyOverTheLimitFailsOnlyItsOwnCall) {
  // The limit is set when dialling, so the test needs a client of its own. The string asked for
  // below has 2,097,152 characters against a limit of 1,048,576 bytes.
  auto client = connect(dial({.maxMessageBytes = 1024 * 1024}));
  ASSERT_TRUE(client);
  auto created = client->CreatePage(ctx());
  ASSERT_TRUE(created) << created.error().Message();
  auto page = created->WithContext(ctx());
  auto huge = page.Call("Runtime.evaluate", {{"expression", "'x'.repeat(2 * 1024 * 1024)"}, {"returnByValue", true}});
  ASSERT_FALSE(huge);
  EXPECT_TRUE(is<devtools::ReplyTooLargeError>(huge.error())) << huge.error().Message();
  // A separate type matters here: a TransportError would tell callers that the connection is lost.
  EXPECT_FALSE(is<devtools::TransportError>(huge.error()));
  EXPECT_THAT(huge.error().Message(), HasSubstr("past the 1 MiB message limit"));

  // Tries the same session first, then the browser's own calls.
  EXPECT_EQ(evaluateText(page, "'still ' + 'here'"), "still here");
  EXPECT_TRUE(client->Call(ctx(), "Browser.getVersion")) << "the connection went with the reply";
}

TEST_F(ConnectionTest, RecordsWhichDomainsAreEnabledPerSession) {
  auto first = open("/devtools/blank.html");
  auto second = open("/devtools/blank.html");
  auto connection = first.State()->GetConnection();
  ASSERT_TRUE(connection);
  // Both pages were opened by the same browser handle, so one record serves both and has to tell
  // them apart by session id.
  auto& domains = (*connection)->Domains();

  ASSERT_TRUE(first.Call("Network.enable"));
  EXPECT_TRUE(domains.IsEnabled(first.SessionID(), "Network"));
  EXPECT_FALSE(domains.IsEnabled(second.SessionID(), "Network"));
  EXPECT_TRUE(domains.IsEnabled(second.SessionID(), "Page"));  // every attach enables Page

  ASSERT_TRUE(first.Call("Network.disable"));
  EXPECT_FALSE(domains.IsEnabled(first.SessionID(), "Network"));
}

}  // namespace
}  // namespace ovrin::test
