#include "api/account_file.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace ovrin::api {
namespace {

namespace fs = std::filesystem;

class AccountFileTest : public ::testing::Test {
 protected:
  test::TempDir dir_ = test::TempDir::Create("account-file").value();
  fs::path file_ = dir_.Path() / "account.json";
};

TEST_F(AccountFileTest, SavesTheTokenForTheUserAloneAndReadsItBack) {
  ASSERT_TRUE(AccountConfig{.deviceToken = "d3v1c3"}.Save(file_));
  EXPECT_EQ(platform::readFile(file_).value(), "{\n  \"deviceToken\": \"d3v1c3\"\n}");
  EXPECT_EQ(test::modeOf(file_), fs::perms(0600));
  EXPECT_EQ(AccountConfig::Load(file_).value().deviceToken, "d3v1c3");

  ASSERT_TRUE(AccountConfig{}.Save(file_));
  EXPECT_EQ(platform::readFile(file_).value(), "{}");
  EXPECT_EQ(AccountConfig::Load(file_).value().deviceToken, "");
}

TEST_F(AccountFileTest, AMissingFileIsSignedOutAndABrokenOneAnError) {
  auto missing = AccountConfig::Load(file_);
  ASSERT_TRUE(missing) << missing.error().Message();
  EXPECT_EQ(missing->deviceToken, "");

  for (const char* content : {"{\"deviceToken\":", "[]", "{\"deviceToken\":5}"}) {
    ASSERT_TRUE(platform::writeFileAtomic(file_, content, fs::perms::owner_read | fs::perms::owner_write));
    auto broken = AccountConfig::Load(file_);
    ASSERT_FALSE(broken) << content;
    EXPECT_NE(broken.error().Message().find(file_.string()), std::string::npos) << broken.error().Message();
  }
}

}  // namespace
}  // namespace ovrin::api
