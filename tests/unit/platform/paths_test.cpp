/*
 * Checks how the data folder and the browser profile folder are chosen from environment variables
 * and from which folders exist. ScopedEnv sets or clears the variables a test depends on, so the
 * answers do not hang on the machine's own environment.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ovrin::platform {
namespace {

using test::ScopedEnv;

TEST(Paths, DataDirPrefersOvrinHomeThenXdgThenHome) {
  ScopedEnv home("HOME", "/home/ada");
  {
    ScopedEnv custom("OVRIN_HOME", "/srv/ovrin");
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(data_dir().value(), "/srv/ovrin");
  }
  {
    // Empty counts as unset, so the choice moves on to XDG_DATA_HOME, which gets Ovrin appended;
    // OVRIN_HOME is used as it stands.
    ScopedEnv custom("OVRIN_HOME", "");
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(data_dir().value(), "/xdg/Ovrin");
  }
  ScopedEnv custom("OVRIN_HOME", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(data_dir().value(), "/home/ada/.local/share/Ovrin");
}

TEST(Paths, ChromeUserDataDirFallsBackToChromiumOnlyWhenChromeIsAbsent) {
  auto home = test::TempDir::create("ovrin-test").value();
  ScopedEnv home_env("HOME", home.path().c_str());
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  auto config = home.path() / ".config";
  // Neither folder exists yet, and the answer is still the google-chrome path.
  EXPECT_EQ(default_chrome_user_data_dir().value(), config / "google-chrome");

  std::filesystem::create_directories(config / "chromium");
  EXPECT_EQ(default_chrome_user_data_dir().value(), config / "chromium");

  // With both folders present, google-chrome wins again.
  std::filesystem::create_directories(config / "google-chrome");
  EXPECT_EQ(default_chrome_user_data_dir().value(), config / "google-chrome");
}

TEST(Paths, EnvTreatsEmptyAsUnset) {
  ScopedEnv empty("OVRIN_TEST_VAR", "");
  EXPECT_FALSE(env("OVRIN_TEST_VAR").has_value());
  ScopedEnv set("OVRIN_TEST_VAR", "x");
  EXPECT_EQ(env("OVRIN_TEST_VAR"), "x");
}

}  // namespace
}  // namespace ovrin::platform
