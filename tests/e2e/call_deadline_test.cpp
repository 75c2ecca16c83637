#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include <boost/json/parse.hpp>
#include <fmt/format.h>

#include "support/chromium_fixture.h"
#include "support/fixture_server.h"
#include "support/recording_logger.h"
#include "tabwright/mcp/server.h"

// The deadline of a whole call, which the tool server gives every call:
// passing it ends the call, wherever its groups are. Run on the tool server
// itself with a real Chromium, under a deadline short enough to wait for.
namespace ovrin::test {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using ::testing::EndsWith;

constexpr auto kCallDeadline = 5s;

class CallDeadline : public ChromiumTest {
 protected:
  void SetUp() override {
    ChromiumTest::SetUp();
    if (HasFatalFailure()) return;
    auto served = FixtureServer::Start();
    ASSERT_TRUE(served) << served.error().Message();
    pages_.emplace(std::move(*served));
    // No step deadline comes first: only the call's can end a hung step.
    settings_->Update([&](config::Config& config) {
      config.chromeDataDir = chromium().ProfileDir().string();
      config.timeout = 1h;
    });
    auto connected = browser_->Connect(setup_.ctx);
    ASSERT_TRUE(connected) << connected.error().Message();
  }
  void TearDown() override {
    EXPECT_TRUE(browser_->Close());
    ChromiumTest::TearDown();
  }

  void setMaxWorkers(int count) {
    settings_->Update([&](config::Config& config) { config.maxWorkers = count; });
  }
  // A loaded tab's id.
  std::string openTab() {
    auto opened = browser_->OpenTab(setup_.ctx, pages_->URL("/tabwright/page.html"));
    EXPECT_TRUE(opened) << opened.error().Message();
    return opened ? opened->first->ID() : "";
  }
  // The call's result, made under the short deadline.
  mcp_protocol::ToolResult call(std::string_view arguments) {
    auto server = mcp::newServer(browser_, settings_, {mcp::WithLogger(logger_)});
    auto deadline = withTimeout(Context::Background(), kCallDeadline);
    return server->HandleToolCall(deadline.ctx, json::parse(arguments));
  }
  std::size_t logged(std::string_view action) const {
    auto entries = logger_->Entries();
    return std::ranges::count_if(entries, [&](const logger::Entry& e) { return e.action == action; });
  }

 private:
  CancelableContext setup_ = withTimeout(Context::Background(), 2min);
  std::optional<FixtureServer> pages_;
  std::shared_ptr<config::ConfigStore> settings_ = std::make_shared<config::ConfigStore>();
  std::shared_ptr<browser::Browser> browser_ = std::make_shared<browser::Browser>(settings_);
  std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
};

constexpr std::string_view kHang = R"JSON({"action":"eval","js":"new Promise(() => {})","reason":"hang"})JSON";

TEST_F(CallDeadline, PassingItEndsTheWholeCallAndNothingAfterRuns) {
  const auto tab = openTab();
  auto result = call(fmt::format(R"({{"tabs":[{{"tab":"{}","output":"snapshot","actions":[{},
      {{"action":"eval","js":"'after'","reason":"never reached"}}]}}]}})",
                                 tab, kHang));
  EXPECT_TRUE(result.isError);
  // The deadline's own message, as the step that met it reports it.
  EXPECT_THAT(result.content.front().text, EndsWith("context deadline exceeded"));
  // The hung step was recorded with its failure; nothing after it ran.
  EXPECT_EQ(logged("eval"), 1u);
}

TEST_F(CallDeadline, GroupsWaitingForAWorkerGiveUpWhenItPasses) {
  setMaxWorkers(1);
  const auto first = openTab();
  const auto second = openTab();
  auto result = call(fmt::format(R"({{"tabs":[{{"tab":"{}","output":"none","actions":[{}]}},
      {{"tab":"{}","output":"none","actions":[{}]}}]}})",
                                 first, kHang, second, kHang));
  EXPECT_TRUE(result.isError);
  EXPECT_THAT(result.content.front().text, EndsWith("context deadline exceeded"));
  // One group held the only worker until the end; the other never started.
  EXPECT_EQ(logged("eval"), 1u);
}

}  // namespace
}  // namespace ovrin::test
