/*
 * Checks how dataDir, defaultChromeUserDataDir and env respond to environment variables and to the
 * folders present on disk. ScopedEnv objects supply the variables, and the inner blocks end one
 * case's values before the next case begins.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ovrin::platform {
namespace {

using test::ScopedEnv;

TEST(Paths, DataDirPrefersOvrinHomeThenXDGThenHome) {
  ScopedEnv home("HOME", "/home/ada");
  {
    ScopedEnv custom("OVRIN_HOME", "/srv/ovrin");
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    EXPECT_EQ(dataDir().value(), "/srv/ovrin");
  }
  {
    ScopedEnv custom("OVRIN_HOME", "");
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
    // An empty OVRIN_HOME falls through to the next choice instead of giving an empty path.
    EXPECT_EQ(dataDir().value(), "/xdg/Ovrin");
  }
  ScopedEnv custom("OVRIN_HOME", nullptr);
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  // OVRIN_HOME is used as it stands, XDG_DATA_HOME gets "Ovrin" appended, and HOME gets the longer
  // .local/share/Ovrin.
  EXPECT_EQ(dataDir().value(), "/home/ada/.local/share/Ovrin");
}

TEST(Paths, ChromeUserDataDirFallsBackToChromiumOnlyWhenChromeIsAbsent) {
  auto home = test::TempDir::Create("ovrin-test").value();
  ScopedEnv homeEnv("HOME", home.Path().c_str());
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  auto config = home.Path() / ".config";
  EXPECT_EQ(defaultChromeUserDataDir().value(), config / "google-chrome");

  std::filesystem::create_directories(config / "chromium");
  EXPECT_EQ(defaultChromeUserDataDir().value(), config / "chromium");

  // Both folders exist from here on, so the result shows the preference between them.
  std::filesystem::create_directories(config / "google-chrome");
  EXPECT_EQ(defaultChromeUserDataDir().value(), config / "google-chrome");
}

TEST(Paths, EnvTreatsEmptyAsUnset) {
  ScopedEnv empty("OVRIN_TEST_VAR", "");
  EXPECT_FALSE(env("OVRIN_TEST_VAR").has_value());
  ScopedEnv set("OVRIN_TEST_VAR", "x");
  EXPECT_EQ(env("OVRIN_TEST_VAR"), "x");
}

}  // namespace
}  // namespace ovrin::platform
