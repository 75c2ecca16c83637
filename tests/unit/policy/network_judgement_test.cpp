/*
 * Runs network policies written as YAML against hand-made requests and checks the verdict, the
 * deciding rule and the URL patterns derived from the rules. Most tests load a policy through
 * validPolicy, which parses and validates it, build a request with requestTo, pass both to
 * IsAllowed and compare the outcome with a table row. Validation has to come first, because it
 * compiles the rules that IsAllowed and DenyPatterns work from. The remaining tests cover the
 * header text that header patterns are matched against, the failures IsAllowed reports, and
 * whether a policy counts as enabled.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "policy_text.h"
#include "tabwright/policy/header_block.h"
#include "tabwright/policy/request_fields.h"

namespace ovrin::policy {
namespace {

using test::requestTo;
using test::ruleText;
using test::validPolicy;
using ::testing::IsEmpty;

// One table row: a policy, one request and the expected verdict. The network text is pasted below
// a "network:" line, so it needs its own indentation, and a second list inside it needs "\n  "
// before its key.
struct JudgementCase {
  const char* network;  // the policy's network section, indented by two spaces
  const char* method;
  const char* url;
  HeaderMap headers;
  bool allowed;
  const char* rule;  // the deciding rule's text; empty when none decided
};

// Loads a fresh policy for each row, so rows can't influence one another. A failing ASSERT returns
// from this helper and skips the rows after it, while the calling test carries on; the EXPECT
// checks let the loop continue.
void expectJudgements(const std::vector<JudgementCase>& cases) {
  for (const auto& c : cases) {
    // All rows fail at the same source lines, so the trace is what tells which policy and request
    // were being judged.
    SCOPED_TRACE(std::string(c.network) + " / " + c.method + " " + c.url);
    auto policy = validPolicy(std::string("network:\n") + c.network);
    auto request = requestTo(c.method, c.url, c.headers);
    auto judgement = policy->network.IsAllowed(request);
    ASSERT_TRUE(judgement.has_value()) << judgement.error().Message();
    EXPECT_EQ(judgement->allowed, c.allowed);
    EXPECT_EQ(ruleText(*judgement), c.rule);
  }
}

TEST(IsAllowed, HostWildcardsMatchTheWholeHost) {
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
      {"  deny: [{host: 'ads*.example'}]", "GET", "https://ads-eu.example/", {}, false, "host=ads*.example"},
      {"  deny: [{host: 'ads*.example'}]", "GET", "https://cdn.example/", {}, true, ""},
      {"  deny: [{host: 'a+b.example'}]", "GET", "https://a+b.example/", {}, false, "host=a+b.example"},
      {"  deny: [{host: '*'}]", "GET", "https://anything.example:1234/", {}, false, "host=*"},
      {"  deny: [{host: '*'}]", "GET", "data:text/plain,x", {}, false, "host=*"},
  });
}

// A page picks the port: a host without one is the host on every port, as
// in the browser's own URL blocklist. Allow rules read the same way.
TEST(IsAllowed, AHostWithoutPortCoversEveryPortAndOneWithAPortOnlyThatPort) {
  expectJudgements({
      {"  deny: [{host: tracker.example}]", "GET", "http://tracker.example/", {}, false, "host=tracker.example"},
      {"  deny: [{host: tracker.example}]", "GET", "http://tracker.example:8443/", {}, false, "host=tracker.example"},
      {"  deny: [{host: '*.tracker.example'}]", "GET", "wss://a.tracker.example:9/", {}, false,
       "host=*.tracker.example"},
      {"  deny: [{host: 'tracker.example:8443'}]", "GET", "http://tracker.example:8443/", {}, false,
       "host=tracker.example:8443"},
      {"  deny: [{host: 'tracker.example:8443'}]", "GET", "http://tracker.example:8444/", {}, true, ""},
      {"  deny: [{host: 'tracker.example:8443'}]", "GET", "http://tracker.example/", {}, true, ""},
      // A URL without a port is on its scheme's default port.
      {"  deny: [{host: 'tracker.example:443'}]", "GET", "https://tracker.example/", {}, false,
       "host=tracker.example:443"},
      {"  deny: [{host: 'tracker.example:80'}]", "GET", "https://tracker.example/", {}, true, ""},
      {"  deny: [{host: 'tracker.example:080'}]", "GET", "ws://tracker.example/", {}, false,
       "host=tracker.example:080"},
      {"  deny: [{host: '*.tracker.example:8443'}]", "GET", "http://a.tracker.example:8443/", {}, false,
       "host=*.tracker.example:8443"},
      {"  deny: [{host: '*.tracker.example:8443'}]", "GET", "http://a.tracker.example/", {}, true, ""},
      {"  deny: [{host: '[::1]:8443'}]", "GET", "http://[::1]:8443/", {}, false, "host=[::1]:8443"},
      {"  deny: [{host: '[::1]:8443'}]", "GET", "http://[::1]:8080/", {}, true, ""},
      {"  deny: [{host: '::1'}]", "GET", "http://[::1]:8080/", {}, false, "host=::1"},
      {"  deny: [{host: 'tracker.example:*'}]", "GET", "http://tracker.example:8080/", {}, false,
       "host=tracker.example:*"},
      {"  deny: [{host: 'tracker.example:80*'}]", "GET", "http://tracker.example:8080/", {}, false,
       "host=tracker.example:80*"},
      {"  deny: [{host: 'tracker.example:80*'}]", "GET", "http://tracker.example:9080/", {}, true, ""},
      {"  deny: [{host: '*:8443'}]", "GET", "http://any.example:8443/", {}, false, "host=*:8443"},
      {"  deny: [{host: '*:8443'}]", "GET", "http://any.example/", {}, true, ""},
      {"  allow: [{host: api.example}]", "GET", "http://api.example:3000/", {}, true, "host=api.example"},
      {"  allow: [{host: 'api.example:443'}]", "GET", "http://api.example:3000/", {}, false, "deny all"},
      {"  allow: [{host: 'api.example:443'}]", "GET", "https://api.example/", {}, true, "host=api.example:443"},
  });
}

// Rules and requests are compared in one canonical form, so no spelling of
// a denied host gets past its rule.
TEST(IsAllowed, HostsMatchInCanonicalFormHoweverEitherIsSpelled) {
  struct Case {
    const char* host;  // the rule's host pattern
    std::vector<const char*> urls;  // each denied by it
  };
  const Case cases[] = {
      {"denied.test", {"http://denied.test./", "http://DENIED.test:81/", "http://Denied.Test.:8443/x"}},
      {"Denied.TEST.", {"http://denied.test/", "http://denied.test.:1/"}},
      {"*.Denied.Test", {"http://a.denied.test./", "http://A.B.DENIED.TEST/"}},
      {"127.0.0.2",
       {"http://127.0.0.2/", "http://[::ffff:127.0.0.2]:8080/", "http://[::ffff:7f00:2]/", "http://127.0.2/",
        "http://0x7f.0.0.2/", "http://2130706434/", "http://0177.0.0.2/"}},
      {"127.1", {"http://127.0.0.1/", "http://[::ffff:7f00:1]/"}},
      {"0x7f.1", {"http://127.0.0.1/"}},
      {"2130706433", {"http://127.0.0.1/"}},
      {"[::FFFF:127.0.0.1]", {"http://127.0.0.1/"}},
      {"127.0.0.*", {"http://127.0.0.9/", "http://[::ffff:7f00:9]/", "http://127.9/"}},
      {"[2001:DB8:0:0::1]", {"http://[2001:db8::1]/", "http://[2001:0db8:0000::0001]:81/"}},
      {"bücher.example", {"http://xn--bcher-kva.example/", "http://XN--BCHER-KVA.example./"}},
      {"xn--bcher-kva.example", {"http://xn--bcher-kva.example/", "http://B%C3%BCcher.example/"}},
      {"*.bücher.example", {"http://www.xn--bcher-kva.example/"}},
  };
  for (const auto& c : cases) {
    // Doubled braces come out of fmt as single ones. The quotes around the host keep YAML from
    // reading a leading '[' as a list or '*' as an alias.
    auto policy = validPolicy(fmt::format("network:\n  deny: [{{host: '{}'}}]", c.host));
    for (const char* url : c.urls) {
      auto request = requestTo("GET", url);
      auto judgement = policy->network.IsAllowed(request);
      ASSERT_TRUE(judgement.has_value()) << judgement.error().Message();
      EXPECT_FALSE(judgement->allowed) << c.host << " / " << url;
      // The rule reports its pattern as the policy spells it, so "Denied.TEST." comes back
      // unchanged although the match used the canonical form.
      EXPECT_EQ(ruleText(*judgement), fmt::format("host={}", c.host)) << url;  // as written
    }
  }
  // The opposite direction: canonical forms must not make a rule match too much. User info, port
  // and query are split off before host and path are compared, which is why '^/x$' matches the URL
  // ending in ":81/x?q". An IPv4 loopback rule doesn't cover the IPv6 loopback address ::1, and a
  // trailing dot on denied.test gives '*.denied.test' no extra label to match.
  expectJudgements({
      {"  deny: [{host: denied.test}]", "GET", "http://denied.test.evil/", {}, true, ""},
      // A name that begins like an address is a name.
      {"  deny: [{host: '127.0.0.1'}]", "GET", "http://127.0.0.1.evil/", {}, true, ""},
      {"  deny: [{host: '*.evil.example'}]", "GET", "http://1.2.3.4.evil.example/", {}, false, "host=*.evil.example"},
      {"  deny: [{host: '1.2.3.4.evil.example:81', path: ^/x$}]", "GET", "http://u@1.2.3.4.evil.example:81/x?q", {},
       false, "host=1.2.3.4.evil.example:81 path=^/x$"},
      {"  allow: [{host: '1.2.3.4'}]", "GET", "http://1.2.3.4.evil.example/", {}, false, "deny all"},
      {"  deny: [{host: '127.0.0.1'}]", "GET", "http://[::1]/", {}, true, ""},
      {"  deny: [{host: '*.denied.test'}]", "GET", "http://denied.test./", {}, true, ""},
      // A host that is none cannot match a host pattern; rules without one still hold.
      {"  deny: [{host: 'a.b'}, {path: /x}]", "GET", "http://a..b/x", {}, false, "path=/x"},
      {"  deny: [{host: 'a.b'}]", "GET", "http://a..b/x", {}, true, ""},
  });
}

// However a rule is found (by its host, its suffix, or in the list of other
// wildcards), the reported rule is the first in list order that matches.
TEST(IsAllowed, FindsTheSameRuleAsWalkingTheListInOrder) {
  // The patterns overlap on purpose: exact hosts, suffixes, hosts with ports and freer wildcards
  // can match the same URL, so list order has to settle which rule is reported.
  const char* hosts[] = {"a.example", "*.example", "b.a.example", "*.a.example", "a.example:8443",
                         "?.example", "*", "*:8443",   "*a.example", "c.example",   "*.c.example:81"};
  const char* extras[] = {"", ", method: POST", ", path: /x"};
  std::string yaml = "network:\n  deny:\n";
  // The counter runs on across rounds. With 11 hosts and 3 extras, a host's position shifts by 11
  // per round, which is 2 modulo 3, so over three rounds each host is paired with each extra once.
  int n = 0;
  for (int round = 0; round < 3; ++round) {
    for (const char* host : hosts) {
      yaml += fmt::format("    - {{host: '{}'{}}}\n", host, extras[n++ % 3]);
      // Rules without a host are mixed in after every seventh host rule, at n = 7, 14, 21 and 28,
      // which brings the list to 33 + 4 = 37 rules.
      if (n % 7 == 0) yaml += "    - {path: /only}\n";
    }
  }
  auto policy = validPolicy(yaml);
  // A reference, not a copy: the addresses of these elements are compared with the rule pointer in
  // the judgement below.
  const auto& rules = policy->network.denyList;
  const char* methods[] = {"GET", "POST"};
  const char* urls[] = {"http://a.example/",      "http://a.example:8443/x", "http://b.a.example/x",
                        "http://x.b.a.example/",  "https://z.example:8443/", "http://ca.example/only",
                        "http://c.example:81/",   "http://d.c.example:81/",  "http://other.test/x",
                        "http://other.test/only", "data:text/plain,x",       "http://[::1]:8443/"};
  for (const char* method : methods) {
    for (const char* url : urls) {
      auto request = requestTo(method, url);
      RequestFields fields(request, *request.url, "");
      // Reference answer: a plain walk that stops at the first match. It stays null if no rule
      // matches, the same value a judgement has when no rule decided.
      const Rule* walked = nullptr;
      for (const auto& rule : rules) {
        if (rule.Matches(fields)) {
          walked = &rule;
          break;
        }
      }
      auto judgement = policy->network.IsAllowed(request);
      ASSERT_TRUE(judgement.has_value());
      // Compares pointers rather than texts, because the "path: /only" rules all read the same and
      // only the address tells which of them was reported.
      EXPECT_EQ(judgement->rule, walked) << method << " " << url << ": " << ruleText(*judgement);
    }
  }
}

// These patterns are regular expressions searched for anywhere in their text unless anchored.
// Methods ignore letter case on both sides, paths and headers don't. The path is matched decoded,
// so '/a b' finds /a%20b, but the query is matched as sent, so 'q=a b' misses q=a%20b. Headers are
// matched as one block of "Name: value\r\n" lines; without headers that block is empty, which '^$'
// matches and 'x' doesn't.
TEST(IsAllowed, MethodPathQueryAndHeaderPatternsFindTheirTextAnywhere) {
  const HeaderMap json = {{"Content-Type", {"application/json"}}, {"Accept", {"*/*"}}};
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

// A matching deny rule is overruled by a matching allow rule, which then becomes the deciding
// rule. Where two allow rules fit, as /public and /pub both do for the path /public, the first in
// the list is reported.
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

// Reading a body costs time and can use up its source, so it should happen at most once and just
// when a body pattern needs it. The deny-by-host row expects 0 reads. Denying every host but
// allowing a body that starts with '{' expects 1, since the allow rule can't be tried without the
// text. A missing body is matched as empty text.
TEST(IsAllowed, ReadsTheBodyOnlyForBodyPatternsAndLeavesItReadable) {
  struct Case {
    const char* network;
    const char* body;  // null: a request without a body
    bool allowed;
    int reads;  // how often the original reader ran
  };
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
      // Stands in for a real body source and counts its runs. The counter is captured by reference
      // and so must outlive the request; the text is held by value.
      request.body = [&reads, body = std::string(c.body)]() -> Result<std::string> {
        ++reads;
        return body;
      };
    }
    auto judgement = policy->network.IsAllowed(request);
    ASSERT_TRUE(judgement.has_value()) << judgement.error().Message();
    EXPECT_EQ(judgement->allowed, c.allowed);
    // Checked before the body is read below, because that call can run the original reader: in the
    // row with 0 reads it is the first to do so.
    EXPECT_EQ(reads, c.reads);
    if (c.body != nullptr) {
      EXPECT_EQ(request.body().value(), c.body);  // still whole for the next reader
    }
  }
}

// When a request can't be judged, IsAllowed returns an error instead of a verdict, so callers have
// to handle a third outcome beside allowed and denied.
TEST(IsAllowed, FailsForARequestWithoutURLOrAnUnreadableBody) {
  auto policy = validPolicy("network:\n  deny: [{body: secret}]");

  Request withoutURL{.method = "GET", .url = std::nullopt, .headers = {}, .body = {}};
  auto judgement = policy->network.IsAllowed(withoutURL);
  ASSERT_FALSE(judgement.has_value());
  EXPECT_EQ(judgement.error().Message(), "request has nil URL");

  // The rule has a body pattern, so judging has to run this reader. Its error is passed on with
  // "reading request body: " in front.
  auto unreadable = requestTo("POST", "https://x.example/");
  unreadable.body = []() -> Result<std::string> { return fail("connection reset"); };
  judgement = policy->network.IsAllowed(unreadable);
  ASSERT_FALSE(judgement.has_value());
  EXPECT_EQ(judgement.error().Message(), "reading request body: connection reset");
}

TEST(SerializeHeader, WritesOneSortedLinePerValueWithoutLineBreaksInside) {
  struct Case {
    HeaderMap headers;
    const char* block;
  };
  // Names sort by byte value, so "A" comes before "a" and they stay separate lines, while the
  // values of one name keep their order. In X-Note, blanks and line breaks at the ends are trimmed
  // and the inner CR and LF each become a space, which gives two spaces. Names that aren't valid
  // header tokens (with a space, with a colon, or empty) are left out with their values.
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

TEST(DenyPatterns, CoverEveryPortAndSpellingTheRulesMatch) {
  struct Case {
    const char* network;
    std::vector<std::string> patterns;
  };
  // A host without a port needs four patterns: with and without a trailing dot, each with and
  // without ":*". Port 8443 needs two, but 443 needs four again, as a URL may omit a default port.
  // The port '8*' could be 80, so it also gets the portless forms and is widened to ":*". IPv4
  // patterns add "[::ffff:*" for mapped addresses. One rule with no host, or with '*' as its host,
  // turns the whole list into "*".
  const Case cases[] = {
      {"  deny: [{host: b.example}, {host: A.example}, {host: b.example, path: /x}]",
       {"*://a.example./*", "*://a.example.:*/*", "*://a.example/*", "*://a.example:*/*", "*://b.example./*",
        "*://b.example.:*/*", "*://b.example/*", "*://b.example:*/*"}},
      {"  deny: [{host: 'b.example:8443'}]", {"*://b.example.:8443/*", "*://b.example:8443/*"}},
      {"  deny: [{host: 'b.example:443'}]",
       {"*://b.example./*", "*://b.example.:443/*", "*://b.example/*", "*://b.example:443/*"}},
      {"  deny: [{host: '*.bücher.example:8*'}]",
       {"*://*.xn--bcher-kva.example./*", "*://*.xn--bcher-kva.example.:*/*", "*://*.xn--bcher-kva.example/*",
        "*://*.xn--bcher-kva.example:*/*"}},
      {"  deny: [{host: '[::1]:81'}]", {"*://[::1]:81/*"}},
      {"  deny: [{host: '127.1'}]",
       {"*://127.0.0.1./*", "*://127.0.0.1.:*/*", "*://127.0.0.1/*", "*://127.0.0.1:*/*", "*://[::ffff:*"}},
      {"  deny: [{host: '10.*'}]", {"*://10.*./*", "*://10.*.:*/*", "*://10.*/*", "*://10.*:*/*", "*://[::ffff:*"}},
      {"  deny: [{host: '*.ads.example'}, {method: POST}, {host: z.example}]", {"*"}},
      {"  deny: [{host: '*:8443'}]", {"*"}},
      {"  allow: [{host: api.example.com}]", {"*"}},
  };
  for (const auto& c : cases) {
    auto policy = validPolicy(std::string("network:\n") + c.network);
    // Compares order as well: the patterns are expected sorted, with the two b.example rules
    // merged into one set.
    EXPECT_EQ(policy->network.DenyPatterns(), c.patterns) << c.network;
  }
  EXPECT_THAT(NetworkPolicy{}.DenyPatterns(), IsEmpty());
}

// A long pattern list costs the browser a scan per request: past the
// threshold every request is paused and judged through the index.
TEST(DenyPatterns, ManyHostsPauseEverythingInstead) {
  // Builds a policy with the given number of different hosts. They have to differ, since equal
  // hosts share their patterns and would not add to the count.
  auto listOf = [](std::size_t hosts) {
    std::string yaml = "network:\n  deny:\n";
    for (std::size_t i = 0; i < hosts; ++i) yaml += fmt::format("    - host: h{}.example:8443\n", i);
    return validPolicy(yaml);
  };
  // Each host with a port that is not a default one yields two patterns.
  EXPECT_EQ(listOf(kMaxDenyPatterns / 2)->network.DenyPatterns().size(), kMaxDenyPatterns);
  // One host more makes two patterns too many, so the list collapses to the single catch-all.
  EXPECT_EQ(listOf(kMaxDenyPatterns / 2 + 1)->network.DenyPatterns(), std::vector<std::string>{"*"});
}

// A list changed after compiling is not judged with a stale index.
TEST(IsAllowed, RefusesRulesThatWereNotCompiled) {
  // Uses policyFromYAML because the list has to be changed after validation, and validPolicy hands
  // out a const policy.
  Policy policy = test::policyFromYAML("network:\n  deny: [{host: a.example}]").value();
  policy.network.denyList.push_back(Rule(Rule::Patterns{.method = "", .host = "b.example", .path = "", .query = "",
                                                         .header = "", .body = ""}));
  auto request = requestTo("GET", "http://a.example/");
  // The first rule was compiled and would match this request, yet the answer is an error: one
  // uncompiled rule invalidates the whole list.
  EXPECT_FALSE(policy.network.IsAllowed(request).has_value());
  // DenyPatterns has no way to fail, so it falls back to catching every request, and each one
  // still reaches IsAllowed and its error.
  EXPECT_EQ(policy.network.DenyPatterns(), std::vector<std::string>{"*"});
}

TEST(IsEnabled, HoldsWhenEitherListHasEntries) {
  auto actionsOnly = validPolicy("actions:\n  allow: [click]");
  EXPECT_FALSE(actionsOnly->network.IsEnabled());
  EXPECT_TRUE(actionsOnly->actions.IsEnabled());
  // An empty mapping is still a list entry: it is a rule without patterns, which matches
  // everything, so the network part counts as enabled.
  auto networkOnly = validPolicy("network:\n  deny: [{}]");
  EXPECT_TRUE(networkOnly->network.IsEnabled());
  EXPECT_FALSE(networkOnly->actions.IsEnabled());
}

}  // namespace
}  // namespace ovrin::policy
