// The store's time rules, on a clock the test turns.

#include "account-service/account_store.h"

#include <chrono>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "account-service/api_errors.h"
#include "account-service/device_tokens.h"
#include "support/temp_dir.h"

namespace ovrin::account_service {
namespace {

using namespace std::chrono_literals;

class AccountStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = test::TempDir::Create("ovrin-account-store-test-");
    ASSERT_TRUE(dir) << dir.error().Message();
    dir_.emplace(std::move(*dir));
    auto store =
        AccountStore::Open(dir_->Path() / "accounts.sqlite", {.codeLifetime = 600s, .now = [this] { return now_; }});
    ASSERT_TRUE(store) << store.error().Message();
    store_ = std::move(*store);
  }

  Status add(std::string_view email, std::string_view code) {
    auto sealed = sealCode(code);
    if (!sealed) return fail(sealed.error());
    return store_->AddCode(email, *sealed);
  }

  // The outcome of signing a new device in with code.
  Status redeem(std::string_view email, std::string_view code) {
    auto user = store_->RedeemCode(email, code, {}, tokenDigest(fmt::format("device {}", ++devices_)));
    if (!user) return fail(user.error());
    return {};
  }

  std::optional<test::TempDir> dir_;
  std::unique_ptr<AccountStore> store_;
  std::chrono::system_clock::time_point now_{1'700'000'000s};
  int devices_ = 0;
};

TEST_F(AccountStoreTest, CodeLivesForItsLifetimeAndNoLonger) {
  struct Case {
    std::chrono::milliseconds age;
    bool works;
  };
  const Case cases[] = {{0ms, true}, {599'999ms, true}, {600'000ms, false}, {3'600'000ms, false}};
  for (const auto& c : cases) {
    const auto email = fmt::format("age{}@example.com", c.age.count());
    ASSERT_TRUE(add(email, "123456"));
    now_ += c.age;
    auto redeemed = redeem(email, "123456");
    EXPECT_EQ(redeemed.has_value(), c.works) << c.age.count() << " ms";
    if (!c.works && !redeemed) {
      EXPECT_TRUE(is<InvalidCode>(redeemed.error()));
    }
  }
}

TEST_F(AccountStoreTest, CodeRequestsAreCountedOverTheLastMinute) {
  for (int i = 0; i < AccountStore::kCodesPerWindow; ++i) ASSERT_TRUE(add("a@example.com", "111111"));
  now_ += 59'999ms;
  auto refused = add("a@example.com", "111111");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is<TooManyRequests>(refused.error()));
  now_ += 1ms;
  EXPECT_TRUE(add("a@example.com", "111111"));
}

TEST_F(AccountStoreTest, WrongTriesCountAgainstEveryLiveCodeOfTheAddress) {
  ASSERT_TRUE(add("a@example.com", "111111"));
  ASSERT_TRUE(add("a@example.com", "222222"));
  ASSERT_TRUE(add("b@example.com", "333333"));
  for (int i = 0; i < AccountStore::kWrongTriesAllowed; ++i) EXPECT_FALSE(redeem("a@example.com", "999999"));
  EXPECT_FALSE(redeem("a@example.com", "111111"));
  EXPECT_FALSE(redeem("a@example.com", "222222"));
  EXPECT_TRUE(redeem("b@example.com", "333333"));
}

TEST_F(AccountStoreTest, EachLiveCodeOfTheAddressWorksOnce) {
  // Asked for twice, the first mail arriving late: both codes work.
  ASSERT_TRUE(add("a@example.com", "111111"));
  ASSERT_TRUE(add("a@example.com", "222222"));
  EXPECT_TRUE(redeem("a@example.com", "222222"));
  EXPECT_TRUE(redeem("a@example.com", "111111"));
  EXPECT_FALSE(redeem("a@example.com", "111111"));
  EXPECT_FALSE(redeem("a@example.com", "222222"));
}

}  // namespace
}  // namespace ovrin::account_service
