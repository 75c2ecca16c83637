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
    auto served = FixtureServer::start();
    ASSERT_TRUE(served) << served.error().message();
    pages_.emplace(std::move(*served));
    // No step deadline comes first: only the call's can end a hung step.
    settings_->update([&](config::Config& config) {
      config.ChromeDataDir = chromium().profile_dir().string();
      config.Timeout = 1h;
    });
    auto connected = browser_->Connect(setup_.ctx);
    ASSERT_TRUE(connected) << connected.error().message();
  }
  void TearDown() override {
    EXPECT_TRUE(browser_->Close());
    ChromiumTest::TearDown();
  }

  void set_max_workers(int count) {
    settings_->update([&](config::Config& config) { config.MaxWorkers = count; });
  }
  // A loaded tab's id.
  std::string open_tab() {
    auto opened = browser_->OpenTab(setup_.ctx, pages_->url("/tabwright/page.html"));
    EXPECT_TRUE(opened) << opened.error().message();
    return opened ? opened->first->ID() : "";
  }
  // The call's result, made under the short deadline.
  mcp_protocol::ToolResult call(std::string_view arguments) {
    auto server = mcp::NewServer(browser_, settings_, {mcp::WithLogger(logger_)});
    auto deadline = with_timeout(Context::background(), kCallDeadline);
    return server->handleToolCall(deadline.ctx, json::parse(arguments));
  }
  std::size_t logged(std::string_view action) const {
    auto entries = logger_->entries();
    return std::ranges::count_if(entries, [&](const logger::Entry& e) { return e.Action == action; });
  }

 private:
  CancelableContext setup_ = with_timeout(Context::background(), 2min);
  std::optional<FixtureServer> pages_;
  std::shared_ptr<config::ConfigStore> settings_ = std::make_shared<config::ConfigStore>();
  std::shared_ptr<browser::Browser> browser_ = std::make_shared<browser::Browser>(settings_);
  std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
};

constexpr std::string_view kHang = R"JSON({"action":"eval","js":"new Promise(() => {})","reason":"hang"})JSON";

TEST_F(CallDeadline, PassingItEndsTheWholeCallAndNothingAfterRuns) {
  const auto tab = open_tab();
  auto result = call(fmt::format(R"({{"tabs":[{{"tab":"{}","output":"snapshot","actions":[{},
      {{"action":"eval","js":"'after'","reason":"never reached"}}]}}]}})",
                                 tab, kHang));
  EXPECT_TRUE(result.is_error);
  // The deadline's own message, as the step that met it reports it.
  EXPECT_THAT(result.content.front().text, EndsWith("context deadline exceeded"));
  // The hung step was recorded with its failure; nothing after it ran.
  EXPECT_EQ(logged("eval"), 1u);
}

TEST_F(CallDeadline, GroupsWaitingForAWorkerGiveUpWhenItPasses) {
  set_max_workers(1);
  const auto first = open_tab();
  const auto second = open_tab();
  auto result = call(fmt::format(R"({{"tabs":[{{"tab":"{}","output":"none","actions":[{}]}},
      {{"tab":"{}","output":"none","actions":[{}]}}]}})",
                                 first, kHang, second, kHang));
  EXPECT_TRUE(result.is_error);
  EXPECT_THAT(result.content.front().text, EndsWith("context deadline exceeded"));
  // One group held the only worker until the end; the other never started.
  EXPECT_EQ(logged("eval"), 1u);
}

}  // namespace
}  // namespace ovrin::test
