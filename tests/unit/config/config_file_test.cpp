/*
 * Checks the way from YAML text to a Config and back, and the separate validation of a Config.
 * parseConfig takes the text, a record of defaults and a file name for messages, and returns a
 * record or an error. It settles types alone: a value such as -1 parses and is refused later by
 * Validate. formatConfig writes text that parseConfig must read back unchanged.
 */
#include "tabwright/config/config_file.h"

#include <gtest/gtest.h>

namespace ovrin::config {
namespace {

using namespace std::chrono_literals;

// Gives the tests a fixed record that also passes Validate, so a failure there comes from the
// change a test makes.
Config testDefaults() {
  Config defaults;
  defaults.chromeDataDir = "/home/ada/.config/google-chrome";
  defaults.timeout = 10s;
  defaults.maxWorkers = 5;
  defaults.demoMode = true;  // not a built-in default: must not leak into a parsed file
  return defaults;
}

// Timeout, max_workers and chrome_data_dir fall back to the given defaults. demo_mode does not: it
// becomes false although the defaults say true.
TEST(ConfigFile, MissingKeysTakeTheDefaultsOrTheEmptyValue) {
  auto config = parseConfig("timeout: 30s\n", testDefaults(), "config.yml");
  ASSERT_TRUE(config.has_value()) << config.error().Message();
  EXPECT_EQ(config->timeout, 30s);
  EXPECT_EQ(config->maxWorkers, 5);
  EXPECT_EQ(config->chromeDataDir, "/home/ada/.config/google-chrome");
  EXPECT_FALSE(config->demoMode);
  EXPECT_EQ(config->maxOutput, 0);

  // Empty text is accepted as a file with no settings, whereas a YAML list is refused.
  auto empty = parseConfig("", testDefaults(), "config.yml");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->timeout, 10s);
}

TEST(ConfigFile, ValuesConvertLeniently) {
  struct Case {
    const char* yaml;
    // A plain function pointer is enough, since none of the lambdas captures anything.
    void (*check)(const Config&);
  };
  // A bare number is a count of nanoseconds, so "timeout: 30" is 30ns and not 30s. Keys match in
  // any case, also inside a policy entry. 0x400 is read as hexadecimal, 4 * 256 = 1024, and 3.9 is
  // cut to 3. A key with no value takes the default, 5 workers here, and unknown keys are skipped.
  const Case cases[] = {
      {"timeout: 30", [](const Config& c) { EXPECT_EQ(c.timeout, 30ns); }},
      {"timeout: 1m30s", [](const Config& c) { EXPECT_EQ(c.timeout, 90s); }},
      {"timeout: \"1.5h\"", [](const Config& c) { EXPECT_EQ(c.timeout, 90min); }},
      {"TimeOut: 2s\nMAX_WORKERS: '7'", [](const Config& c) {
         EXPECT_EQ(c.timeout, 2s);
         EXPECT_EQ(c.maxWorkers, 7);
       }},
      {"demo_mode: \"true\"\nsetup_completed: 1", [](const Config& c) {
         EXPECT_TRUE(c.demoMode);
         EXPECT_TRUE(c.setupCompleted);
       }},
      {"demo_mode: False", [](const Config& c) { EXPECT_FALSE(c.demoMode); }},
      {"max_output: 0x400", [](const Config& c) { EXPECT_EQ(c.maxOutput, 1024); }},
      {"max_workers: 3.9", [](const Config& c) { EXPECT_EQ(c.maxWorkers, 3); }},
      {"max_workers: -1", [](const Config& c) { EXPECT_EQ(c.maxWorkers, -1); }},
      {"max_workers:", [](const Config& c) { EXPECT_EQ(c.maxWorkers, 5); }},
      {"unknown_key: [1, 2]\ncdp_url: ws://x", [](const Config& c) { EXPECT_EQ(c.cdpURL, "ws://x"); }},
      {"policies:\n  - path: /p/a.yml\n    enabled: true\n  - PATH: /p/b.yml", [](const Config& c) {
         ASSERT_EQ(c.policies.size(), 2u);
         EXPECT_EQ(c.policies[0], (PolicyState{"/p/a.yml", true}));
         EXPECT_EQ(c.policies[1], (PolicyState{"/p/b.yml", false}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto config = parseConfig(c.yaml, testDefaults(), "config.yml");
    ASSERT_TRUE(config.has_value()) << config.error().Message();
    c.check(*config);
  }
}

TEST(ConfigFile, FailuresNameTheProblem) {
  struct Case {
    const char* yaml;
    const char* message;
  };
  // A syntax error starts with the file name passed in; an error in a value starts with "parsing
  // config:" and, where one key is at fault, its name.
  const Case cases[] = {
      {"timeout: 10s\n  bad: [", "config.yml: yaml-cpp: error at line 2"},
      {"- just\n- a list", "parsing config: the file must hold a mapping of settings"},
      {"max_workers: many", "parsing config: max_workers: cannot parse \"many\" as an integer"},
      {"timeout: soon", "parsing config: timeout: time: invalid duration \"soon\""},
      {"demo_mode: maybe", "parsing config: demo_mode: cannot parse \"maybe\" as a boolean"},
      {"chrome_data_dir: [a]", "parsing config: chrome_data_dir: expected a text"},
      {"policies: /a.yml", "parsing config: policies: cannot parse \"/a.yml\" as a list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto config = parseConfig(c.yaml, testDefaults(), "config.yml");
    ASSERT_FALSE(config.has_value());
    // Compares the start only, so the parser's wording after the line number may vary.
    EXPECT_TRUE(config.error().Message().starts_with(c.message)) << config.error().Message();
  }
}

TEST(ConfigFile, WritesAllKeysInAscendingOrder) {
  Config config = testDefaults();
  // testDefaults turns this on; the expected text shows it off. All nine keys are written, even
  // those with an empty or zero value.
  config.demoMode = false;
  EXPECT_EQ(formatConfig(config),
            "cdp_token: \"\"\n"
            "cdp_url: \"\"\n"
            "chrome_data_dir: /home/ada/.config/google-chrome\n"
            "demo_mode: false\n"
            "max_output: 0\n"
            "max_workers: 5\n"
            "policies: []\n"
            "setup_completed: false\n"
            "timeout: 10s\n");
}

TEST(ConfigFile, WrittenFileReadsBackTheSameRecord) {
  Config config = testDefaults();
  // A colon followed by a blank would start a mapping in YAML, so this value survives only if it
  // is quoted. The 1500ms below likewise needs a duration text finer than whole seconds.
  config.cdpToken = "secret: with colon";
  config.chromeDataDir = "/home/ada/My Chrome/#1";
  config.maxOutput = 4096;
  config.timeout = 1500ms;
  config.setupCompleted = true;
  config.policies = {{"/p/a.yml", true}, {"/p/b c.yml", false}};
  // Config{} serves as the defaults, so a value lost in writing is not filled in again from
  // testDefaults().
  auto back = parseConfig(formatConfig(config), Config{}, "config.yml");
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, config);
}

TEST(ConfigValidate, FirstFailureWinsWithItsMessage) {
  struct Case {
    void (*change)(Config&);
    const char* message;  // empty: valid
  };
  // Zero is valid for the three numeric limits, and negative values are refused. When timeout and
  // max_workers are both negative, timeout is reported. A duplicate is reported at its later
  // index, whatever its enabled flag, and paths differ by case: /a and /A may stand together.
  const Case cases[] = {
      {[](Config&) {}, ""},
      {[](Config& c) {
         c.timeout = 0s;
         c.maxOutput = 0;
         c.maxWorkers = 0;
       },
       ""},
      {[](Config& c) { c.timeout = -1s; }, "timeout must be positive, got -1s"},
      {[](Config& c) {
         c.timeout = -1500ms;
         c.maxWorkers = -1;
       },
       "timeout must be positive, got -1.5s"},
      {[](Config& c) { c.maxOutput = -5; }, "max_output must be positive, got -5"},
      {[](Config& c) { c.maxWorkers = -1; }, "max_workers must be positive, got -1"},
      {[](Config& c) { c.policies = {{"/a", true}, {"/a", false}}; }, "policies[1]: duplicate path: /a"},
      {[](Config& c) { c.policies = {{"/a", true}, {"/b", true}, {"/b", true}}; }, "policies[2]: duplicate path: /b"},
      {[](Config& c) { c.policies = {{"/a", true}, {"/A", true}}; }, ""},
  };
  for (const auto& c : cases) {
    Config config = testDefaults();
    // Each row changes a fresh valid record, so no row sees the changes of another.
    c.change(config);
    auto result = config.Validate();
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().Message();
    } else {
      ASSERT_FALSE(result.has_value()) << c.message;
      EXPECT_EQ(result.error().Message(), c.message);
    }
  }
}

}  // namespace
}  // namespace ovrin::config
