/*
 * Checks how a policy's network section judges requests, and the two texts derived along the way:
 * the header block that header patterns search and the URL patterns that cover the deny rules.
 * Most cases are rows in a table, run through one helper that parses the YAML, builds the request
 * and compares both the verdict and the deciding rule. Comparing the rule matters because a right
 * verdict can come from the wrong rule. Body cases have their own loop, since they also count how
 * often the body is read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "policy_text.h"
#include "tabwright/policy/header_block.h"

namespace ovrin::policy {
namespace {

using test::requestTo;
using test::ruleText;
using test::validPolicy;
using ::testing::IsEmpty;

// One request against one policy. The network text goes in without its "network:" line, which
// expectJudgements adds, so the two-space indent is part of the YAML.
struct JudgementCase {
  const char* network;  // the policy's network section, indented by two spaces
  const char* method;
  const char* url;
  HeaderMap headers;
  bool allowed;
  const char* rule;  // the deciding rule's text; empty when none decided
};

void expectJudgements(const std::vector<JudgementCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.network) + " / " + c.method + " " + c.url);
    auto policy = validPolicy(std::string("network:\n") + c.network);
    auto request = requestTo(c.method, c.url, c.headers);
    auto judgement = policy->Network.IsAllowed(request);
    // Stops at the first row that gives an error, since the judgement is dereferenced next; plain
    // mismatches below let the later rows run.
    ASSERT_TRUE(judgement.has_value()) << judgement.error().message();
    EXPECT_EQ(judgement->allowed, c.allowed);
    EXPECT_EQ(ruleText(*judgement), c.rule);
  }
}

// Hosts use wildcards and not regexes, and must match as a whole. A star spans dots, so
// *.example.com takes a.b.example.com, but its own dot is required, so example.com and
// evilexample.com stay out. Each question mark stands for exactly one character. A port is part of
// the host: example.com does not match example.com:8080, while example.com:* does. The dot and the
// plus are literal, and an upper-case letter in the pattern does not match a lower-case host.
TEST(IsAllowed, HostWildcardsMatchTheWholeHostWithItsPort) {
  expectJudgements({
      {"  deny: [{host: api.example.com}]", "GET", "https://api.example.com/", {}, false, "host=api.example.com"},
      {"  deny: [{host: api.example.com}]", "GET", "https://apixexample.com/", {}, true, ""},
      {"  deny: [{host: '*.example.com'}]", "GET", "https://a.example.com/x", {}, false, "host=*.example.com"},
      {"  deny: [{host: '*.example.com'}]", "GET", "https://a.b.example.com/", {}, false, "host=*.example.com"},
      {"  deny: [{host: '*.example.com'}]", "GET", "https://example.com/", {}, true, ""},
      {"  deny: [{host: '*.example.com'}]", "GET", "https://evilexample.com/", {}, true, ""},
      {"  deny: [{host: '??.example.com'}]", "GET", "https://ab.example.com/", {}, false, "host=??.example.com"},
      {"  deny: [{host: '??.example.com'}]", "GET", "https://a.example.com/", {}, true, ""},
      {"  deny: [{host: '??.example.com'}]", "GET", "https://abc.example.com/", {}, true, ""},
      {"  deny: [{host: example.com}]", "GET", "http://example.com:8080/", {}, true, ""},
      {"  deny: [{host: 'example.com:*'}]", "GET", "http://example.com:8080/", {}, false, "host=example.com:*"},
      {"  deny: [{host: Example.com}]", "GET", "https://example.com/", {}, true, ""},
      {"  deny: [{host: 'a+b.example'}]", "GET", "https://a+b.example/", {}, false, "host=a+b.example"},
  });
}

// These patterns are regexes that may match anywhere, so /api is found in /shop/api/x and only
// anchors such as ^GET$ narrow them. Letter case is ignored for methods but counts for paths and
// headers.
TEST(IsAllowed, MethodPathQueryAndHeaderPatternsFindTheirTextAnywhere) {
  const HeaderMap json = {{"Content-Type", {"application/json"}}, {"Accept", {"*/*"}}};
  // Paths are matched decoded and queries as sent: '/a b' finds /a%20b, but 'q=a b' does not find
  // q=a%20b. Headers are searched as one block of text with a line per value, which is why ^ needs
  // (?m) to match at a later line. Without headers the block is empty, so ^$ matches and x does
  // not.
  expectJudgements({
      {"  deny: [{method: post}]", "POST", "https://x.example/", {}, false, "method=post"},
      {"  deny: [{method: GET}]", "get", "https://x.example/", {}, false, "method=GET"},
      {"  deny: [{method: '^GET$'}]", "GETX", "https://x.example/", {}, true, ""},
      {"  deny: [{path: /api}]", "GET", "https://x.example/shop/api/x", {}, false, "path=/api"},
      {"  deny: [{path: /API}]", "GET", "https://x.example/api", {}, true, ""},
      {"  deny: [{path: '/a b'}]", "GET", "https://x.example/a%20b", {}, false, "path=/a b"},
      {"  deny: [{query: token=}]", "GET", "https://x.example/?a=1&token=xyz", {}, false, "query=token="},
      {"  deny: [{query: '^a'}]", "GET", "https://x.example/?a=1", {}, false, "query=^a"},
      {"  deny: [{query: 'q=a%20b'}]", "GET", "https://x.example/?q=a%20b", {}, false, "query=q=a%20b"},
      {"  deny: [{query: 'q=a b'}]", "GET", "https://x.example/?q=a%20b", {}, true, ""},
      {"  deny: [{header: 'Content-Type: application/json\\r\\n'}]", "POST", "https://x.example/", json, false,
       "header=Content-Type: application/json\\r\\n"},
      {"  deny: [{header: '(?m)^Accept: \\*/\\*'}]", "POST", "https://x.example/", json, false,
       "header=(?m)^Accept: \\*/\\*"},
      {"  deny: [{header: 'content-type'}]", "POST", "https://x.example/", json, true, ""},
      {"  deny: [{header: x}]", "GET", "https://x.example/", {}, true, ""},
      {"  deny: [{header: '^$'}]", "GET", "https://x.example/", {}, false, "header=^$"},
  });
}

// Allow rules are the stronger side: a request that matches both lists passes, and the first
// matching allow rule is reported. In the last row both /public and /pub match, and /public is
// named because it is listed first.
TEST(IsAllowed, DenyRulesDecideUnlessAnAllowRuleMatchesToo) {
  expectJudgements({
      // Deny rules only: no match means allowed, with no deciding rule.
      {"  deny: [{host: ads.example}]", "GET", "https://news.example/", {}, true, ""},
      // Every present pattern of a rule has to match.
      {"  deny: [{method: POST, host: up.example}]", "GET", "https://up.example/", {}, true, ""},
      {"  deny: [{method: POST, host: up.example}]", "POST", "https://up.example/", {}, false,
       "method=POST host=up.example"},
      // The first matching deny rule is the one reported.
      {"  deny: [{path: /a}, {host: x.example}]", "GET", "https://x.example/a", {}, false, "path=/a"},
      // Allow rules alone: only they let requests through.
      {"  allow: [{host: api.example.com}]", "GET", "https://api.example.com/v1", {}, true, "host=api.example.com"},
      {"  allow: [{host: api.example.com}]", "GET", "https://other.example.com/", {}, false, "deny all"},
      {"  deny: [{host: '*.example'}]\n  allow: [{path: /public}, {path: /pub}]", "GET", "https://x.example/public",
       {}, true, "path=/public"},
  });
}

TEST(IsAllowed, ReadsTheBodyOnlyForBodyPatternsAndLeavesItReadable) {
  struct Case {
    const char* network;
    const char* body;  // null: a request without a body
    bool allowed;
    int reads;  // how often the original reader ran
  };
  // A host rule alone costs no read. In the fourth row the deny rule matches by host, but the
  // allow rule needs the body, so it is read once. A request without a body is matched as empty
  // text, so ^$ denies it with no reader to run.
  const Case cases[] = {
      {"  deny: [{host: '*'}]", "password=1", false, 0},
      {"  deny: [{body: password}]", "user=a&password=1", false, 1},
      {"  deny: [{body: password}]", "user=a", true, 1},
      {"  deny: [{host: '*'}]\n  allow: [{body: '^\\{'}]", "{\"ok\":1}", true, 1},
      {"  deny: [{body: '^$'}]", nullptr, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.network);
    auto policy = validPolicy(std::string("network:\n") + c.network);
    auto request = requestTo("POST", "https://x.example/login");
    int reads = 0;
    if (c.body != nullptr) {
      // Counts its calls and can be called again, so the count tells whether judging ran it.
      request.body = [&reads, body = std::string(c.body)]() -> Result<std::string> {
        ++reads;
        return body;
      };
    }
    auto judgement = policy->Network.IsAllowed(request);
    ASSERT_TRUE(judgement.has_value()) << judgement.error().message();
    EXPECT_EQ(judgement->allowed, c.allowed);
    // Compared before the test calls body() itself, which can run the counting reader once more.
    EXPECT_EQ(reads, c.reads);
    if (c.body != nullptr) {
      EXPECT_EQ(request.body().value(), c.body);  // still whole for the next reader
    }
  }
}

TEST(IsAllowed, FailsForARequestWithoutURLOrAnUnreadableBody) {
  // The rule needs a body pattern: without one the body would not be read and the second failure
  // could not occur.
  auto policy = validPolicy("network:\n  deny: [{body: secret}]");

  // A missing URL is an error and not a denial, so callers have to handle it apart from a verdict.
  Request withoutURL{.method = "GET", .url = std::nullopt, .headers = {}, .body = {}};
  auto judgement = policy->Network.IsAllowed(withoutURL);
  ASSERT_FALSE(judgement.has_value());
  EXPECT_EQ(judgement.error().message(), "request has nil URL");

  auto unreadable = requestTo("POST", "https://x.example/");
  // The reader's own message is kept behind a prefix that names the step.
  unreadable.body = []() -> Result<std::string> { return fail("connection reset"); };
  judgement = policy->Network.IsAllowed(unreadable);
  ASSERT_FALSE(judgement.has_value());
  EXPECT_EQ(judgement.error().message(), "reading request body: connection reset");
}

TEST(SerializeHeader, WritesOneSortedLinePerValueWithoutLineBreaksInside) {
  struct Case {
    HeaderMap headers;
    const char* block;
  };
  // Names sort by byte value, so A comes before a and a before b, while the values of one name
  // keep their order. In the X-Note row the outer blanks and line breaks are trimmed, and the
  // inner CR and LF each become a space, which gives two. Names with a space or a colon, and the
  // empty name, are dropped entirely, but an empty value still gets its line.
  const Case cases[] = {
      {{}, ""},
      {{{"b", {"2"}}, {"A", {"1"}}, {"a", {"x", "y"}}}, "A: 1\r\na: x\r\na: y\r\nb: 2\r\n"},
      {{{"X-Note", {" \tline one\r\nline two \r\n"}}}, "X-Note: line one  line two\r\n"},
      {{{"X-Empty", {""}}}, "X-Empty: \r\n"},
      {{{"Bad Name", {"v"}}, {"", {"v"}}, {"Bad:", {"v"}}, {"Ok!#$%&'*+-.^_`|~9", {"v"}}},
       "Ok!#$%&'*+-.^_`|~9: v\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(serializeHeader(c.headers), c.block);
}

TEST(DenyPatterns, CoverTheDenyHostsOrEverythingWhenARuleHasNoHost) {
  struct Case {
    const char* network;
    std::vector<std::string> patterns;
  };
  // Hosts come out sorted and without duplicates: b, a, b gives a, b, and the path /x is not
  // carried over. One rule without a host could match anywhere, so the whole list shrinks to "*".
  // Allow rules alone imply deny-all, which has no host either.
  const Case cases[] = {
      {"  deny: [{host: b.example}, {host: a.example}, {host: b.example, path: /x}]",
       {"*://a.example/*", "*://b.example/*"}},
      {"  deny: [{host: '*.ads.example'}, {method: POST}, {host: z.example}]", {"*"}},
      {"  allow: [{host: api.example.com}]", {"*"}},
  };
  for (const auto& c : cases) {
    auto policy = validPolicy(std::string("network:\n") + c.network);
    EXPECT_EQ(policy->Network.DenyPatterns(), c.patterns) << c.network;
  }
  // A policy with no rules at all gives no patterns, as opposed to "*".
  EXPECT_THAT(NetworkPolicy{}.DenyPatterns(), IsEmpty());
}

TEST(IsEnabled, HoldsWhenEitherListHasEntries) {
  auto actionsOnly = validPolicy("actions:\n  allow: [click]");
  EXPECT_FALSE(actionsOnly->Network.IsEnabled());
  EXPECT_TRUE(actionsOnly->Actions.IsEnabled());
  // The rule {} has no patterns, yet it is an entry and turns the section on.
  auto networkOnly = validPolicy("network:\n  deny: [{}]");
  EXPECT_TRUE(networkOnly->Network.IsEnabled());
  EXPECT_FALSE(networkOnly->Actions.IsEnabled());
}

}  // namespace
}  // namespace ovrin::policy
