/*
 * Covers the config record on its way from YAML text to a checked value and back. ParseConfig
 * converts values and fills gaps from the defaults it is given, FormatConfig writes the record
 * out, and Validate checks ranges and duplicate policies. Parsing and validation are separate
 * steps: max_workers: -1 parses without error and is only refused by Validate.
 */
#include "tabwright/config/config_file.h"

#include <gtest/gtest.h>

namespace ovrin::config {
namespace {

using namespace std::chrono_literals;

// Most tests pass this record to ParseConfig or start from it, so an expected 10s, 5 or /home/ada
// path that is not in the YAML of a case comes from here.
Config test_defaults() {
  Config defaults;
  defaults.ChromeDataDir = "/home/ada/.config/google-chrome";
  defaults.Timeout = 10s;
  defaults.MaxWorkers = 5;
  defaults.DemoMode = true;  // not a built-in default: must not leak into a parsed file
  return defaults;
}

// Only some fields fall back to the given defaults: the timeout, the worker count and the Chrome
// folder do, while DemoMode starts out false. An empty file is valid and gives defaults too.
TEST(ConfigFile, MissingKeysTakeTheDefaultsOrTheEmptyValue) {
  auto config = ParseConfig("timeout: 30s\n", test_defaults(), "config.yml");
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_EQ(config->Timeout, 30s);
  EXPECT_EQ(config->MaxWorkers, 5);
  EXPECT_EQ(config->ChromeDataDir, "/home/ada/.config/google-chrome");
  EXPECT_FALSE(config->DemoMode);
  EXPECT_EQ(config->MaxOutput, 0);

  auto empty = ParseConfig("", test_defaults(), "config.yml");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->Timeout, 10s);
}

// A bare number for the timeout counts nanoseconds, so 30 is 30ns, while "1m30s" is 90 seconds.
// Keys match in any case, also inside a policy entry. 3.9 is cut to 3, hexadecimal 0x400 is 1024,
// a key without a value takes the default, an unknown key is skipped, and a policy without
// "enabled" is off.
TEST(ConfigFile, ValuesConvertLeniently) {
  struct Case {
    const char* yaml;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*check)(const Config&);
  };
  const Case cases[] = {
      {"timeout: 30", [](const Config& c) { EXPECT_EQ(c.Timeout, 30ns); }},
      {"timeout: 1m30s", [](const Config& c) { EXPECT_EQ(c.Timeout, 90s); }},
      {"timeout: \"1.5h\"", [](const Config& c) { EXPECT_EQ(c.Timeout, 90min); }},
      {"TimeOut: 2s\nMAX_WORKERS: '7'", [](const Config& c) {
         EXPECT_EQ(c.Timeout, 2s);
         EXPECT_EQ(c.MaxWorkers, 7);
       }},
      {"demo_mode: \"true\"\nsetup_completed: 1", [](const Config& c) {
         EXPECT_TRUE(c.DemoMode);
         EXPECT_TRUE(c.SetupCompleted);
       }},
      {"demo_mode: False", [](const Config& c) { EXPECT_FALSE(c.DemoMode); }},
      {"max_output: 0x400", [](const Config& c) { EXPECT_EQ(c.MaxOutput, 1024); }},
      {"max_workers: 3.9", [](const Config& c) { EXPECT_EQ(c.MaxWorkers, 3); }},
      {"max_workers: -1", [](const Config& c) { EXPECT_EQ(c.MaxWorkers, -1); }},
      {"max_workers:", [](const Config& c) { EXPECT_EQ(c.MaxWorkers, 5); }},
      {"unknown_key: [1, 2]\ncdp_url: ws://x", [](const Config& c) { EXPECT_EQ(c.CDPUrl, "ws://x"); }},
      {"policies:\n  - path: /p/a.yml\n    enabled: true\n  - PATH: /p/b.yml", [](const Config& c) {
         // A failed ASSERT leaves only this lambda, which is enough to keep the next two lines
         // from indexing past a short list.
         ASSERT_EQ(c.Policies.size(), 2u);
         EXPECT_EQ(c.Policies[0], (PolicyState{"/p/a.yml", true}));
         EXPECT_EQ(c.Policies[1], (PolicyState{"/p/b.yml", false}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto config = ParseConfig(c.yaml, test_defaults(), "config.yml");
    ASSERT_TRUE(config.has_value()) << config.error().message();
    c.check(*config);
  }
}

// A syntax error names the file and line, a value error names the key. Messages are matched by
// their start, so the wording yaml-cpp adds after the line number is left open.
TEST(ConfigFile, FailuresNameTheProblem) {
  struct Case {
    const char* yaml;
    const char* message;
  };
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
    auto config = ParseConfig(c.yaml, test_defaults(), "config.yml");
    ASSERT_FALSE(config.has_value());
    EXPECT_TRUE(config.error().message().starts_with(c.message)) << config.error().message();
  }
}

// Every key is written even when its value is empty or zero. Empty texts are written as "" because
// a bare empty value is null in YAML.
TEST(ConfigFile, WritesAllKeysInAscendingOrder) {
  Config config = test_defaults();
  config.DemoMode = false;
  EXPECT_EQ(FormatConfig(config),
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
  Config config = test_defaults();
  // A colon followed by a space has a meaning in YAML, so this value survives only if the writer
  // quotes it.
  config.CDPToken = "secret: with colon";
  config.ChromeDataDir = "/home/ada/My Chrome/#1";
  config.MaxOutput = 4096;
  config.Timeout = 1500ms;
  config.SetupCompleted = true;
  config.Policies = {{"/p/a.yml", true}, {"/p/b c.yml", false}};
  // The fallback is a bare Config. With test_defaults() a lost max_workers would be filled in with
  // the same 5 and go unnoticed.
  auto back = ParseConfig(FormatConfig(config), Config{}, "config.yml");
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(*back, config);
}

// Zero passes for all three numbers and only negative values fail. The timeout is checked before
// the workers, so a record with both wrong reports the timeout. A duplicate is reported at its
// later position: with /a, /b, /b that is policies[2]. Paths differing only in case count as
// different.
TEST(ConfigValidate, FirstFailureWinsWithItsMessage) {
  struct Case {
    void (*change)(Config&);
    const char* message;  // empty: valid
  };
  const Case cases[] = {
      {[](Config&) {}, ""},
      {[](Config& c) {
         c.Timeout = 0s;
         c.MaxOutput = 0;
         c.MaxWorkers = 0;
       },
       ""},
      {[](Config& c) { c.Timeout = -1s; }, "timeout must be positive, got -1s"},
      {[](Config& c) {
         c.Timeout = -1500ms;
         c.MaxWorkers = -1;
       },
       "timeout must be positive, got -1.5s"},
      {[](Config& c) { c.MaxOutput = -5; }, "max_output must be positive, got -5"},
      {[](Config& c) { c.MaxWorkers = -1; }, "max_workers must be positive, got -1"},
      {[](Config& c) { c.Policies = {{"/a", true}, {"/a", false}}; }, "policies[1]: duplicate path: /a"},
      {[](Config& c) { c.Policies = {{"/a", true}, {"/b", true}, {"/b", true}}; }, "policies[2]: duplicate path: /b"},
      {[](Config& c) { c.Policies = {{"/a", true}, {"/A", true}}; }, ""},
  };
  for (const auto& c : cases) {
    // Each row changes a fresh copy, so no change carries over to the next row.
    Config config = test_defaults();
    c.change(config);
    auto result = config.Validate();
    // An empty message marks a valid row. Taking the error of a successful result is not allowed,
    // so the two outcomes need separate branches.
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().message();
    } else {
      ASSERT_FALSE(result.has_value()) << c.message;
      EXPECT_EQ(result.error().message(), c.message);
    }
  }
}

}  // namespace
}  // namespace ovrin::config
