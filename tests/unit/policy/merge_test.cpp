/*
 * Checks how merge joins several policies into one and how isActionAllowed judges an action by
 * name. Policies are built from short YAML texts, merged, and then judged by their verdicts on
 * sample requests and actions, with the joined lists compared directly where order matters. Both
 * parts rest on the same rule: an allow entry beats a deny, and a policy that only allows things
 * also denies everything else.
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
  auto judgement = policy.network.IsAllowed(request);
  // An error is returned as text, so a failing comparison in the caller shows its cause.
  if (!judgement) return judgement.error().Message();
  return std::string(judgement->allowed ? "allowed by " : "denied by ") + ruleText(*judgement);
}

TEST(Merge, RefusesAnEmptyListAndReturnsASingleMemberItself) {
  auto empty = merge({});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(), "no policies to merge");

  auto only = validPolicy("description: Only\nactions:\n  deny: [eval]");
  auto merged = merge({only});
  ASSERT_TRUE(merged.has_value()) << merged.error().Message();
  // Compares pointers: a single policy comes back as the same object, not as an equal copy.
  EXPECT_EQ(merged->get(), only.get());
}

TEST(Merge, AnyPolicysAllowOverridesAnyPolicysDenyIncludingImplicitDenyAll) {
  struct Case {
    const char* first;
    const char* second;
    const char* url;
    const char* verdict;
  };
  // A policy with only allow rules brings a deny-all into the merged list. That is why
  // news.example is refused in the second case though neither policy names it. The last two cases
  // have no allow rules and so no deny-all: /admin is refused by its own rule, while /home matches
  // nothing and is allowed with an empty rule text after "allowed by ".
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
    // The two-space indent places the case's text under the network key.
    auto merged = merge({validPolicy(std::string("network:\n  ") + c.first),
                         validPolicy(std::string("network:\n  ") + c.second)});
    ASSERT_TRUE(merged.has_value()) << merged.error().Message();
    EXPECT_EQ(judge(**merged, c.url), c.verdict);
  }
}

TEST(Merge, AppendsEveryListInOrderKeepingDuplicatesAndTheFirstVersion) {
  auto first = validPolicy("version: '1'\ndescription: First\nactions:\n  deny: [type]\n  allow: [click]");
  auto second = validPolicy("version: '2'\ndescription: Second\nactions:\n  allow: [click, hover]");
  auto merged = merge({first, second});
  ASSERT_TRUE(merged.has_value()) << merged.error().Message();
  const Policy& policy = **merged;
  EXPECT_EQ(policy.version, "1");
  // Description and path stay empty in a merged policy, whereas the version is taken from the
  // first member.
  EXPECT_EQ(policy.description, "");
  EXPECT_EQ(policy.path, "");
  // The "*" comes from the second policy, which has an allow list but no deny list. It follows
  // "type" because the lists are joined in policy order.
  EXPECT_THAT(policy.actions.denyList, ElementsAre("type", "*"));
  EXPECT_THAT(policy.actions.allowList, ElementsAre("click", "click", "hover"));
  EXPECT_TRUE(isActionAllowed(&policy, "hover"));
  EXPECT_FALSE(isActionAllowed(&policy, "type"));
  // No list names scroll, so "*" denies it; hover is caught by "*" too but is rescued by its allow
  // entry.
  EXPECT_FALSE(isActionAllowed(&policy, "scroll"));
}

TEST(IsActionAllowed, DeniedNamesRunOnlyWhenAnAllowEntryNamesThem) {
  struct Case {
    const char* actions;  // the policy's actions section; null for no policy
    const char* action;
    bool allowed;
  };
  // Names are compared in lower case, so CLICK matches click. The last case has no deny list, yet
  // open is refused, because an allow list alone denies whatever it doesn't name.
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
    EXPECT_EQ(isActionAllowed(policy.get(), c.action), c.allowed) << (c.actions ? c.actions : "no policy") << " / "
                                                                   << c.action;
  }
  // A policy without an actions section puts no limit on actions, whatever its network rules say.
  auto networkOnly = validPolicy("network:\n  deny: [{}]");
  EXPECT_TRUE(isActionAllowed(networkOnly.get(), "eval"));
}

}  // namespace
}  // namespace ovrin::policy
