/*
 * Checks how YAML text becomes a Policy, using parsePolicy alone without the validation step, so
 * values are seen as read, before names are trimmed or rules compiled. Errors come in two kinds:
 * text that can't be read as YAML is reported with the prefix the caller passes in, here "reading
 * policy", while readable YAML of the wrong shape gets "parsing policy" and, below the top level,
 * the path of the value concerned.
 */
#include "tabwright/policy/policy_yaml.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ovrin::policy {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(PolicyYAML, MatchesKeysInAnyLetterCaseAndIgnoresUnknownOnes) {
  // The unknown keys "comment" and "color" are skipped whatever their value. "ALLOW:" has no
  // value, which YAML reads as null, and this gives an empty list rather than an error.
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
  ASSERT_TRUE(policy.has_value()) << policy.error().Message();
  EXPECT_EQ(policy->version, "1");
  EXPECT_EQ(policy->description, "Block uploads");
  ASSERT_EQ(policy->network.denyList.size(), 1u);
  EXPECT_EQ(policy->network.denyList[0].Method(), "POST|PUT");
  EXPECT_EQ(policy->network.denyList[0].Host(), "*.filehost.example");
  EXPECT_THAT(policy->network.allowList, IsEmpty());
  EXPECT_THAT(policy->actions.denyList, ElementsAre("upload"));
}

TEST(PolicyYAML, ReadsOneTextWhereAListOfNamesIsExpectedAsCommaSeparated) {
  struct Case {
    const char* yaml;
    std::vector<std::string> deny;
  };
  // Splitting happens at commas and nothing is trimmed: 'click, type ,' gives "click", " type "
  // and an empty name after the last comma. An empty text gives no names at all, and items of a
  // real list are never split, so 'a,b' stays one name.
  const Case cases[] = {
      {"actions:\n  deny: click,type", {"click", "type"}},
      {"actions:\n  deny: 'click, type ,'", {"click", " type ", ""}},
      {"actions:\n  deny: upload", {"upload"}},
      {"actions:\n  deny: ''", {}},
      {"actions:\n  deny: [click, 'a,b']", {"click", "a,b"}},
  };
  for (const auto& c : cases) {
    auto policy = parsePolicy(c.yaml, "reading policy");
    ASSERT_TRUE(policy.has_value()) << policy.error().Message();
    EXPECT_EQ(policy->actions.denyList, c.deny) << c.yaml;
  }
}

TEST(PolicyYAML, RefusesTextThatIsNotYAMLAndValuesOfTheWrongShape) {
  struct Case {
    const char* yaml;
    const char* error;
  };
  // The path in the message names the list and the zero-based index, so "network.deny[0]" is the
  // first deny rule.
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
    EXPECT_THAT(policy.error().Message(), StartsWith(c.error)) << c.yaml;
  }
}

TEST(PolicyYAML, ReadsAliasesNullsAndQuotingAsYAMLDoes) {
  // A plain ~ or null reads as empty text, but in quotes it is ordinary text. A null list item
  // becomes a rule without patterns, which shows as "deny all", and an alias repeats the rule its
  // anchor names.
  auto policy = parsePolicy(
      "version: ~\n"
      "description: 'null'\n"
      "network:\n"
      "  deny:\n"
      "    - &tracker {host: t.example, path: null}\n"
      "    - *tracker\n"
      "    -\n"
      "  allow: &none\n"
      "actions:\n"
      "  deny: [\"~\", ~]\n"
      "---\n"
      "description: the second document is not read\n",
      "reading policy");
  ASSERT_TRUE(policy.has_value()) << policy.error().Message();
  EXPECT_EQ(policy->version, "");
  EXPECT_EQ(policy->description, "null");
  ASSERT_EQ(policy->network.denyList.size(), 3u);
  EXPECT_EQ(policy->network.denyList[0].String(), "host=t.example");
  EXPECT_EQ(policy->network.denyList[1].String(), "host=t.example");
  EXPECT_EQ(policy->network.denyList[2].String(), "deny all");
  EXPECT_THAT(policy->network.allowList, IsEmpty());
  EXPECT_THAT(policy->actions.denyList, ElementsAre("~", ""));
}

// A few bytes must not cost the program its memory or its stack.
TEST(PolicyYAML, RefusesDocumentsThatExpandOrNestWithoutBound) {
  // Each level lists the one below it ten times. From 10 items in "a", the seven levels "b" to "h"
  // grow to 10^8 if expanded, from well under a thousand bytes of text.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char level = 'b'; level <= 'h'; ++level) {
    std::string below = fmt::format("*{}", static_cast<char>(level - 1));
    bomb += fmt::format("{0}: &{0} [{1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}]\n", level, below);
  }
  // The nested case opens 100000 lists against a limit of 64, so it has to be refused while
  // reading, before recursion gets that deep.
  const std::pair<std::string, const char*> cases[] = {
      {bomb, "reading policy: aliases expand the document too far"},
      {std::string(100000, '[') + std::string(100000, ']'), "reading policy: nested deeper than 64 levels"},
      {"network: *missing", "reading policy: an alias names no anchor before it"},
      {"network:\n  deny: [\n", "reading policy: line "},
  };
  for (const auto& [yaml, error] : cases) {
    auto policy = parsePolicy(yaml, "reading policy");
    // Shows just the first 80 characters, as the nested document is 200000 characters long.
    ASSERT_FALSE(policy.has_value()) << yaml.substr(0, 80);
    EXPECT_THAT(policy.error().Message(), StartsWith(error)) << yaml.substr(0, 80);
  }
}

}  // namespace
}  // namespace ovrin::policy
