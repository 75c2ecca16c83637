/*
 * Checks what validation refuses, what it rewrites and how a rule prints itself. The policies go
 * through policyFromYAML, which parses and then calls Validate, so an error here may come from
 * either step, though the tables use readable YAML. Validate changes the policy it checks: it adds
 * the implied deny entries and normalises action names, and the later tests look at the lists in
 * that changed state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "policy_text.h"

namespace ovrin::policy {
namespace {

using test::policyFromYAML;
using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(Validate, RefusesThePolicyWithTheFirstProblemInCheckOrder) {
  struct Case {
    const char* yaml;
    std::string error;  // the whole message, or its start where the regex engine adds its own text
  };
  // Checking stops at the first problem, so rows with two faults pin down the order: with a bad
  // path and a bad method in one rule, the method is reported even though the path is written
  // first. Host patterns are held to wildcard syntax, and regex signs such as ^, $, | and
  // backslash get their own message. Ports must lie in 1 to 65535, so 0 and 65536 both fail. In
  // 'a\\.b' the YAML holds one backslash; the message shows two because it quotes the pattern with
  // escapes.
  const Case cases[] = {
      {"", "policy has no rules: expected network or actions configuration"},
      {"description: Only a name\nversion: 2", "policy has no rules: expected network or actions configuration"},
      {"actions:\n  allow: ['*']", R"(unknown action "*" in actions allow list)"},
      {"actions:\n  deny: [click, navigate, hover]", R"(unknown action "navigate" in actions deny list)"},
      {"actions:\n  deny: [navigate]\n  allow: [teleport]", R"(unknown action "navigate" in actions deny list)"},
      {"network:\n  deny:\n    - host: 'example.com$'",
       R"(deny rule: invalid host pattern "example.com$": invalid host pattern in policy: "example.com$". )"
       "Regular expressions are not supported. Only wildcard characters * and ? are supported"},
      {"network:\n  deny:\n    - host: '^example.com'", R"(deny rule: invalid host pattern "^example.com": )"},
      {"network:\n  deny:\n    - host: 'a|b'", R"(deny rule: invalid host pattern "a|b": )"},
      {"network:\n  deny:\n    - host: 'a\\.b'", R"(deny rule: invalid host pattern "a\\.b": )"},
      // What is no host, address or wildcard pattern of one.
      {"network:\n  deny:\n    - host: 'a b.example'",
       R"(deny rule: invalid host pattern "a b.example": invalid host pattern in policy: "a b.example". Expected )"
       "a host name or address, with * and ? as wildcards and an optional :port"},
      {"network:\n  deny:\n    - host: 'a..example'", R"(deny rule: invalid host pattern "a..example": )"},
      {"network:\n  deny:\n    - host: '*..example'", R"(deny rule: invalid host pattern "*..example": )"},
      {"network:\n  deny:\n    - host: 'example.com:'", R"(deny rule: invalid host pattern "example.com:": )"},
      {"network:\n  deny:\n    - host: 'example.com:0'", R"(deny rule: invalid host pattern "example.com:0": )"},
      {"network:\n  deny:\n    - host: 'example.com:65536'",
       R"(deny rule: invalid host pattern "example.com:65536": )"},
      {"network:\n  deny:\n    - host: 'example.com:http'", R"(deny rule: invalid host pattern "example.com:http": )"},
      {"network:\n  deny:\n    - host: '[::1'", R"(deny rule: invalid host pattern "[::1": )"},
      {"network:\n  deny:\n    - host: '[::1]8443'", R"(deny rule: invalid host pattern "[::1]8443": )"},
      {"network:\n  deny:\n    - host: '[::g*]'", R"(deny rule: invalid host pattern "[::g*]": )"},
      {"network:\n  deny:\n    - host: '256.0.0.1'", R"(deny rule: invalid host pattern "256.0.0.1": )"},
      {"network:\n  deny:\n    - host: 'user@example.com'", R"(deny rule: invalid host pattern "user@example.com": )"},
      {"network:\n  deny:\n    - host: 'bü*.example'", R"(deny rule: invalid host pattern "bü*.example": )"},
      {"network:\n  deny:\n    - method: '['", R"(deny rule: invalid method regex "[": )"},
      {"network:\n  deny:\n    - path: '/ok'\n    - path: '('", R"(deny rule: invalid path regex "(": )"},
      {"network:\n  deny:\n    - query: '*x'", R"(deny rule: invalid query regex "*x": )"},
      {"network:\n  deny:\n    - header: 'a{2,1}'", R"(deny rule: invalid header regex "a{2,1}": )"},
      {"network:\n  allow:\n    - body: '(?<name>x)'", R"re(allow rule: invalid body regex "(?<name>x)": )re"},
      // Fields compile in order method, host, path, ...; lists deny before allow, both before actions.
      {"network:\n  deny:\n    - path: '('\n      method: '['", R"(deny rule: invalid method regex "[": )"},
      {"network:\n  deny:\n    - path: '('\n  allow:\n    - path: ')'", R"(deny rule: invalid path regex "(": )"},
      {"network:\n  allow:\n    - path: '('\nactions:\n  deny: [navigate]", R"(allow rule: invalid path regex "(": )"},
  };
  for (const auto& c : cases) {
    auto policy = policyFromYAML(c.yaml);
    ASSERT_FALSE(policy.has_value()) << c.yaml;
    // A prefix match lets a row leave out the rest of a message. The rows that spell out the full
    // text are held to it as a prefix as well.
    EXPECT_THAT(policy.error().Message(), StartsWith(c.error)) << c.yaml;
  }
}

TEST(Validate, AllowListsAloneImplyDenyingEverythingElse) {
  // Each section has an allow list and no deny list. Without a deny entry there would be nothing
  // for the allow rules to make exceptions from, so validation adds one to each.
  auto policy = policyFromYAML(
      "network:\n  allow:\n    - host: api.example.com\n"
      "actions:\n  allow: [click, ' Type ']");
  ASSERT_TRUE(policy.has_value()) << policy.error().Message();
  ASSERT_EQ(policy->network.denyList.size(), 1u);
  // The added network rule has no patterns and so matches every request. It is a real entry in the
  // list, which is why judgements can name "deny all" as the deciding rule.
  EXPECT_EQ(policy->network.denyList[0].String(), "deny all");
  EXPECT_THAT(policy->actions.denyList, ElementsAre("*"));
  EXPECT_THAT(policy->actions.allowList, ElementsAre("click", "type"));
}

TEST(Validate, NormalisesActionNamesAndAcceptsTheStarOnlyWhenDenying) {
  // Names are trimmed and lowercased before they are checked against the known actions, so '
  // UPLOAD' is stored as "upload". The star is kept as it is in a deny list, whereas the same star
  // in an allow list is refused as an unknown action.
  auto policy = policyFromYAML("actions:\n  deny: ['*', ' UPLOAD', 'Eval ']\n  allow: [List]");
  ASSERT_TRUE(policy.has_value()) << policy.error().Message();
  EXPECT_THAT(policy->actions.denyList, ElementsAre("*", "upload", "eval"));
  EXPECT_THAT(policy->actions.allowList, ElementsAre("list"));
}

TEST(RuleText, ListsTheNonEmptyPatternsAsWrittenInFieldOrder) {
  struct Case {
    const char* rule;  // one deny rule as YAML flow mapping
    const char* text;
  };
  // The order of the printed fields is fixed: method, host, path, query, header, body. The second
  // row writes host before method and still prints method first. An empty pattern such as header:
  // '' counts as absent, and a rule left with none prints "deny all".
  const Case cases[] = {
      {"{}", "deny all"},
      {"{host: '*.example.com', method: POST}", "method=POST host=*.example.com"},
      {"{body: secret, query: token=, path: /api, header: ''}", "path=/api query=token= body=secret"},
      {"{method: GET, host: h, path: /p, query: q, header: 'x: y', body: b}",
       "method=GET host=h path=/p query=q header=x: y body=b"},
  };
  for (const auto& c : cases) {
    // The rule is written as a YAML flow mapping so that it fits on the line after "- " and needs
    // no indentation of its own.
    auto policy = policyFromYAML(std::string("network:\n  deny:\n    - ") + c.rule);
    ASSERT_TRUE(policy.has_value()) << policy.error().Message();
    EXPECT_EQ(policy->network.denyList.at(0).String(), c.text);
  }
}

}  // namespace
}  // namespace ovrin::policy
