/*
 * Checks which WebSocket handshakes are refused, and with what reason, given a policy and the
 * program's own ports. Policy text goes through policyOf into HandshakeRules, which then answers
 * for one URL through BlockedBy or lists its patterns for the browser through BrowserRules. An
 * empty optional from BlockedBy means the handshake may go ahead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "tabwright/browser/handshake_rules.h"
#include "tabwright/policy/policy_yaml.h"

namespace ovrin::browser {
namespace {

// Uses EXPECT because the ASSERT macros need a function that returns void. Callers keep the result
// in a local declared before the HandshakeRules that is given its address.
policy::Policy policyOf(const std::string& yaml) {
  auto policy = policy::parsePolicy(yaml, "reading policy");
  EXPECT_TRUE(policy) << policy.error().Message();
  EXPECT_TRUE(policy->Validate());
  return std::move(*policy);
}

// Expected in place of a deny entry when the host has a trailing dot or is an IPv4-mapped IPv6
// address.
constexpr std::string_view kOdd = "a host spelled otherwise than canonically";

// The rule a handshake fails by is the one the browser's patterns fail it
// by: the same entries, in the same order.
TEST(HandshakeRules, FailTheOwnPortsAndWhatDenyHostsNameFirstMatchDeciding) {
  const OwnSurface own({16767}, "/data");
  const auto policy = policyOf(
      "network:\n"
      "  deny:\n"
      "    - host: 'Tracker.Example.'\n"
      "    - host: '*.ads.example'\n"
      "    - host: 'localhost:8443'\n"
      "    - host: 'api.example'\n"
      "      path: /admin\n"
      "  allow:\n"
      "    - host: 'ok.ads.example'\n"
      "    - host: 'api.example'\n"
      "      method: GET\n");
  const HandshakeRules rules(&policy, own);
  struct Case {
    std::string_view url;
    std::optional<std::string_view> rule;
  };
  // The reason repeats the entry as the policy spells it, so tracker.example reports
  // "Tracker.Example.". The wildcard covers a.b.ads.example but not ads.example itself, and the
  // localhost entry holds for port 8443 alone. The allow entry for api.example also names a
  // method, and the handshake to that host still fails.
  const Case cases[] = {
      {"ws://example.com:16767/", "Ovrin's own pages are not for agents"},
      {"ws://tracker.example/socket?x=1", "host=Tracker.Example."},
      {"wss://tracker.example:8443/", "host=Tracker.Example."},
      {"ws://tracker.example./", kOdd},
      {"ws://[::ffff:7f00:1]:80/", kOdd},
      {"ws://a.b.ads.example/", "host=*.ads.example"},
      {"ws://ok.ads.example/", std::nullopt},  // a host-only allow rule lets it go
      {"ws://ads.example/", std::nullopt},
      {"ws://localhost:8443/", "host=localhost:8443"},
      {"ws://localhost:9000/", std::nullopt},
      // Conditions past the host cannot be told on a handshake: the host alone fails it.
      {"ws://api.example/chat", "host=api.example path=/admin"},
      {"ws://other.example/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(rules.BlockedBy(c.url), c.rule) << c.url;

  const auto browser = rules.BrowserRules();
  ASSERT_FALSE(browser.empty());
  // The own port leads the list. In URL pattern syntax {s}? makes the s optional, so one pattern
  // serves both ws and wss.
  EXPECT_EQ(browser.front().urlPattern, "ws{s}?://*:16767/*");
  EXPECT_THAT(browser, ::testing::Contains(::testing::Field(&devtools::HandshakeRule::urlPattern,
                                                            "ws{s}?://\\[\\:\\:ffff\\:*\\]:*/*")));
}

TEST(HandshakeRules, ADenyForAnyHostOrMoreHostsThanTheLimitFailEveryHandshakeButTheAllowedOnes) {
  const OwnSurface none;
  // No policy and no own ports leave nothing to refuse.
  EXPECT_TRUE(HandshakeRules(nullptr, none).Empty());

  const auto allowOnly = policyOf("network:\n  allow:\n    - host: 'api.example'\n");
  const HandshakeRules listed(&allowOnly, none);
  EXPECT_EQ(listed.BlockedBy("ws://api.example/"), std::nullopt);
  // A policy with allow entries alone refuses every host it does not list.
  EXPECT_EQ(listed.BlockedBy("ws://other.example/"), "deny all");

  std::string yaml = "network:\n  deny:\n";
  // The bound is inclusive, so this writes one entry more than the limit, from h0 up to h followed
  // by the limit itself.
  for (std::size_t i = 0; i <= HandshakeRules::kMaxHandshakeHosts; ++i) yaml += fmt::format("    - host: 'h{}.example'\n", i);
  const auto many = policyOf(yaml);
  const HandshakeRules past(&many, none);
  EXPECT_EQ(past.BlockedBy("ws://unlisted.example/"),
            fmt::format("any WebSocket while more than {} hosts are denied", HandshakeRules::kMaxHandshakeHosts));
  // Past the limit the browser gets a few broad patterns instead of one or more for each host.
  EXPECT_LT(past.BrowserRules().size(), 5u);
}

}  // namespace
}  // namespace ovrin::browser
