/*
 * Runs an ActivityLogger against a live account service and checks three results: the log the
 * service stores, the entries left in the spool file on disk, and the events passed to the emit
 * callback. Delivery happens in the background, so the tests log entries and then poll until the
 * service or the spool reaches the expected state. The callback adds to announced_ under mu_, and
 * tests read it under the same lock.
 */
#include "app/activity_logger.h"

#include <gtest/gtest.h>

#include <mutex>

#include "support/account_service.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace ovrin::app {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// An activity logger signed in to the real account service, keeping the
// entries the front end was told about.
class ActivityLoggerTest : public ::testing::Test {
 protected:
  // The order matters: the client needs the running service's URL, and it holds a token before the
  // logger receives it. The logger gets only a raw pointer, so client_ has to outlive it.
  void SetUp() override {
    service_ = test::AccountService::Start(OVRIN_ACCOUNT_SERVICE_EXECUTABLE).value();
    client_ = std::make_unique<api::Client>(service_->BaseURL());
    client_->SetToken(service_->SignIn("ada@example.com").value());
    logger_ = std::make_unique<ActivityLogger>(ActivityLogger::Options{
        .client = client_.get(),
        .spool = api::LogSpool::Open(dir_.Path() / "spool.sqlite").value(),
        .emit =
            [this](std::string_view name, const json::value& data) {
              std::lock_guard lock(mu_);
              // Events with other names are ignored, so announced_ counts log entries only.
              if (name == "logs:new-entry") announced_.push_back(data.as_object());
            },
        .version = "0.6.0"});
  }
  // The stored log, oldest first, once it holds count entries.
  std::vector<api::LogEntry> storedLog(std::size_t count) {
    // The result of the wait is dropped. After a timeout the caller gets whatever the last
    // successful fetch returned, which is why the tests assert the size before indexing.
    std::vector<api::LogEntry> entries;
    test::waitUntil(
        [&] {
          auto logs = client_->GetLogs(Context::Background());
          // A failed fetch, as when the service is restarting, keeps the previous entries and
          // leads to another try.
          if (logs) entries = logs->entries;
          return entries.size() >= count;
        },
        90s);
    // GetLogs lists the newest entry first.
    std::reverse(entries.begin(), entries.end());
    return entries;
  }
  std::size_t announced() {
    std::lock_guard lock(mu_);
    return announced_.size();
  }

  test::TempDir dir_ = test::TempDir::Create("ovrin-activity").value();
  std::unique_ptr<test::AccountService> service_;
  std::unique_ptr<api::Client> client_;
  std::mutex mu_;
  std::vector<json::object> announced_;
  std::unique_ptr<ActivityLogger> logger_;  // last: its tasks use the rest
};

TEST_F(ActivityLoggerTest, EachEntryArrivesStampedAndTheFrontEndHearsOfIt) {
  const auto before = std::chrono::system_clock::now();
  // The epoch is given as the time so that the later comparison with before would fail if the
  // logger passed it through.
  logger_->Log(Context::Background(), {.time = std::chrono::system_clock::time_point{},
                                       .action = "open",
                                       .target = "",
                                       .url = "https://example.com/",
                                       .data = "abcdef0",
                                       .reason = std::string(600, 'r'),
                                       .error = Error("request blocked by policy")});
  auto entries = storedLog(1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].actionName, "open");
  EXPECT_EQ(entries[0].url, "https://example.com/");
  EXPECT_EQ(entries[0].data, "abcdef0");
  EXPECT_EQ(entries[0].version, "0.6.0");
  EXPECT_EQ(entries[0].error.at("message"), "request blocked by policy");
  // The upload's time, not the audit entry's.
  EXPECT_GE(entries[0].ts, before);
  EXPECT_TRUE(test::waitUntil([&] { return announced() == 1; }, 20s));
  // Held to the end of the test because announced_ is read directly. Calling announced() from here
  // on would lock the same mutex twice.
  std::lock_guard lock(mu_);
  EXPECT_EQ(announced_[0].at("action_name"), "open");
  EXPECT_FALSE(announced_[0].contains("reason"));
}

TEST_F(ActivityLoggerTest, EntriesLoggedWhileTheServiceIsDownArriveOnceInOrderWithTheirFirstTime) {
  // The service stops before anything is logged, so all five entries have to pass through the
  // spool.
  ASSERT_TRUE(service_->Stop());
  const std::vector<std::string> actions{"open", "click", "type", "key", "wait"};
  for (const auto& action : actions) logger_->Log(Context::Background(), {.action = action});
  // Nothing is lost while the service is away, and nothing waits on it.
  ASSERT_TRUE(test::waitUntil([&] { return api::LogSpool::Open(dir_.Path() / "spool.sqlite").value()->Size().value() == 5; }, 60s));
  // Taken after all five entries are spooled and before the service returns. A stored time below
  // it therefore comes from the logging, not from the later upload.
  const auto back = std::chrono::system_clock::now();
  ASSERT_TRUE(service_->Restart());

  auto entries = storedLog(actions.size());
  // The wait ends at five or more entries, so a duplicate already stored would make the size six
  // and fail here.
  ASSERT_EQ(entries.size(), actions.size());
  for (std::size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(entries[i].actionName, actions[i]);
    EXPECT_LT(entries[i].ts, back);
  }
  EXPECT_TRUE(test::waitUntil([&] { return announced() == actions.size(); }, 20s));
}

TEST_F(ActivityLoggerTest, AnUploadTheServiceRefusesForItsTokenNeverSignsTheUserOut) {
  // Read before the logout, so the comparison at the end covers both the logout and the refused
  // upload.
  const auto token = client_->Token();
  auto revoked = client_->Logout(Context::Background());
  ASSERT_TRUE(revoked) << revoked.error().Message();
  logger_->Log(Context::Background(), {.action = "open"});
  // Kept for later rather than dropped, and the token stays.
  EXPECT_TRUE(test::waitUntil([&] { return api::LogSpool::Open(dir_.Path() / "spool.sqlite").value()->Size().value() == 1; }, 60s));
  EXPECT_EQ(client_->Token(), token);
  // An entry still in the spool has not been announced to the front end.
  EXPECT_EQ(announced(), 0u);
}

}  // namespace
}  // namespace ovrin::app
