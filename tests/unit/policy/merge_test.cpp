/*
 * Checks how several policies are combined into one and how the result judges requests and
 * actions. Policies are built from short YAML texts, merged in order, and then asked about a URL
 * or an action name. The rule behind the expectations is that a matching allow entry beats a
 * matching deny entry, whichever policy either came from. A section with allow entries alone
 * brings its own deny-all, which stays in the merged list and affects the other policies too.
 */
#include "tabwright/policy/merge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "policy_text.h"

namespace ovrin::policy {
namespace {

using test::requestTo;
using test::ruleText;
using test::validPolicy;
using ::testing::ElementsAre;

// The merged policy's judgement of a GET to url: "allowed by <rule>" or "denied by <rule>".
std::string judge(const Policy& policy, std::string_view url) {
  auto request = requestTo("GET", url);
  auto judgement = policy.Network.IsAllowed(request);
  // An error becomes the returned text, so a failed comparison shows its message.
  if (!judgement) return judgement.error().message();
  // ruleText is empty when no rule decided, which leaves just "allowed by ".
  return std::string(judgement->allowed ? "allowed by " : "denied by ") + ruleText(*judgement);
}

TEST(Merge, RefusesAnEmptyListAndReturnsASingleMemberItself) {
  auto empty = Merge({});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "no policies to merge");

  auto only = validPolicy("description: Only\nactions:\n  deny: [eval]");
  auto merged = Merge({only});
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  // The pointers are equal: a single policy is passed through, not rebuilt, so it keeps its
  // description and path.
  EXPECT_EQ(merged->get(), only.get());
}

TEST(Merge, AnyPolicysAllowOverridesAnyPolicysDenyIncludingImplicitDenyAll) {
  struct Case {
    const char* first;
    const char* second;
    const char* url;
    const char* verdict;
  };
  // In the second case news.example matches neither written rule, but the second policy's allow
  // list implies deny-all, so it is refused. In the last two no policy has an allow list, so there
  // is no deny-all and an unmatched request passes.
  const Case cases[] = {
      {"deny: [{host: ads.example}]", "allow: [{host: ads.example}]", "https://ads.example/x",
       "allowed by host=ads.example"},
      {"deny: [{host: ads.example}]", "allow: [{host: ads.example}]", "https://news.example/", "denied by deny all"},
      // The first policy's implicit deny-all comes first in the merged list.
      {"allow: [{host: a.example}]", "deny: [{host: b.example}]", "https://b.example/", "denied by deny all"},
      {"allow: [{host: a.example}]", "deny: [{host: b.example}]", "https://a.example/", "allowed by host=a.example"},
      {"deny: [{host: x.example}]", "deny: [{path: /admin}]", "https://y.example/admin", "denied by path=/admin"},
      {"deny: [{host: x.example}]", "deny: [{path: /admin}]", "https://y.example/home", "allowed by "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " + " + c.second + " / " + c.url);
    auto merged = Merge({validPolicy(std::string("network:\n  ") + c.first),
                         validPolicy(std::string("network:\n  ") + c.second)});
    ASSERT_TRUE(merged.has_value()) << merged.error().message();
    EXPECT_EQ(judge(**merged, c.url), c.verdict);
  }
}

// The version comes from the first policy, while description and path are left empty because they
// would describe just one of the sources.
TEST(Merge, AppendsEveryListInOrderKeepingDuplicatesAndTheFirstVersion) {
  auto first = validPolicy("version: '1'\ndescription: First\nactions:\n  deny: [type]\n  allow: [click]");
  auto second = validPolicy("version: '2'\ndescription: Second\nactions:\n  allow: [click, hover]");
  auto merged = Merge({first, second});
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  const Policy& policy = **merged;
  EXPECT_EQ(policy.Version, "1");
  EXPECT_EQ(policy.Description, "");
  EXPECT_EQ(policy.Path, "");
  // The "*" is the second policy's implied entry, as it has allow entries alone; the first has a
  // deny list and adds no "*".
  EXPECT_THAT(policy.Actions.DenyList, ElementsAre("type", "*"));
  EXPECT_THAT(policy.Actions.AllowList, ElementsAre("click", "click", "hover"));
  // hover is caught by "*" but named by an allow entry. type is denied by name, and scroll by "*"
  // alone.
  EXPECT_TRUE(IsActionAllowed(&policy, "hover"));
  EXPECT_FALSE(IsActionAllowed(&policy, "type"));
  EXPECT_FALSE(IsActionAllowed(&policy, "scroll"));
}

TEST(IsActionAllowed, DeniedNamesRunOnlyWhenAnAllowEntryNamesThem) {
  struct Case {
    const char* actions;  // the policy's actions section; null for no policy
    const char* action;
    bool allowed;
  };
  // With no policy everything runs. An allow list alone denies the rest, so open fails against
  // [list]. Letter case is ignored both ways: CLICK finds click, and Type finds type.
  const Case cases[] = {
      {nullptr, "eval", true},
      {"  deny: ['*']\n  allow: [click]", "click", true},
      {"  deny: ['*']\n  allow: [click]", "CLICK", true},
      {"  deny: ['*']\n  allow: [click]", "type", false},
      {"  deny: [type]", "click", true},
      {"  deny: [type]", "type", false},
      {"  deny: [type]", "Type", false},
      {"  deny: [type]", " type", true},  // names are lowered, not trimmed
      {"  allow: [list]", "open", false},
  };
  for (const auto& c : cases) {
    PolicyPtr policy = c.actions == nullptr ? nullptr : validPolicy(std::string("actions:\n") + c.actions);
    EXPECT_EQ(IsActionAllowed(policy.get(), c.action), c.allowed) << (c.actions ? c.actions : "no policy") << " / "
                                                                   << c.action;
  }
  // A rule for network requests must not restrict actions: an actions section without entries lets
  // eval run.
  auto networkOnly = validPolicy("network:\n  deny: [{}]");
  EXPECT_TRUE(IsActionAllowed(networkOnly.get(), "eval"));
}

}  // namespace
}  // namespace ovrin::policy
