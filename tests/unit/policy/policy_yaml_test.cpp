#include "tabwright/policy/policy_yaml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ovrin::policy {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(PolicyYaml, MatchesKeysInAnyLetterCaseAndIgnoresUnknownOnes) {
  auto policy = parsePolicy(
      "Version: 1\n"
      "DESCRIPTION: Block uploads\n"
      "comment: [ignored, too]\n"
      "Network:\n"
      "  Deny:\n"
      "    - METHOD: POST|PUT\n"
      "      Host: '*.filehost.example'\n"
      "      color: blue\n"
      "  ALLOW:\n"
      "actions:\n"
      "  deny: [upload]\n",
      "reading policy");
  ASSERT_TRUE(policy.has_value()) << policy.error().message();
  EXPECT_EQ(policy->Version, "1");
  EXPECT_EQ(policy->Description, "Block uploads");
  ASSERT_EQ(policy->Network.DenyList.size(), 1u);
  EXPECT_EQ(policy->Network.DenyList[0].Method(), "POST|PUT");
  EXPECT_EQ(policy->Network.DenyList[0].Host(), "*.filehost.example");
  EXPECT_THAT(policy->Network.AllowList, IsEmpty());
  EXPECT_THAT(policy->Actions.DenyList, ElementsAre("upload"));
}

TEST(PolicyYaml, ReadsOneTextWhereAListOfNamesIsExpectedAsCommaSeparated) {
  struct Case {
    const char* yaml;
    std::vector<std::string> deny;
  };
  const Case cases[] = {
      {"actions:\n  deny: click,type", {"click", "type"}},
      {"actions:\n  deny: 'click, type ,'", {"click", " type ", ""}},
      {"actions:\n  deny: upload", {"upload"}},
      {"actions:\n  deny: ''", {}},
      {"actions:\n  deny: [click, 'a,b']", {"click", "a,b"}},
  };
  for (const auto& c : cases) {
    auto policy = parsePolicy(c.yaml, "reading policy");
    ASSERT_TRUE(policy.has_value()) << policy.error().message();
    EXPECT_EQ(policy->Actions.DenyList, c.deny) << c.yaml;
  }
}

TEST(PolicyYaml, RefusesTextThatIsNotYamlAndValuesOfTheWrongShape) {
  struct Case {
    const char* yaml;
    const char* error;
  };
  const Case cases[] = {
      {"network: [unclosed", "reading policy: "},
      {"- a list\n- at the top", "parsing policy: "},
      {"network:\n  deny:\n    - just a string", "parsing policy: network.deny[0]: expected a mapping"},
      {"network:\n  deny: {host: x}", "parsing policy: network.deny: expected a list of rules"},
      {"network:\n  allow:\n    - host: [a, b]", "parsing policy: network.allow[0].host: expected a text"},
      {"actions:\n  allow: {click: true}", "parsing policy: actions.allow: expected a list of texts"},
      {"description: {a: b}", "parsing policy: description: expected a text"},
  };
  for (const auto& c : cases) {
    auto policy = parsePolicy(c.yaml, "reading policy");
    ASSERT_FALSE(policy.has_value()) << c.yaml;
    EXPECT_THAT(policy.error().message(), StartsWith(c.error)) << c.yaml;
  }
}

}  // namespace
}  // namespace ovrin::policy
