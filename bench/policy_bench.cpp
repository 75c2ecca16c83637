// Judgements per second of a realistic merged policy, as the request
// interception makes them while the browser holds a request paused.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "tabwright/policy/merge.h"
#include "tabwright/policy/policy_yaml.h"

namespace ovrin::policy {
namespace {

PolicyPtr policyFrom(const std::string& yaml) {
  auto policy = parsePolicy(yaml, "reading policy");
  if (policy) {
    if (auto valid = policy->Validate(); !valid) policy = fail(valid.error());
  }
  if (!policy) {
    std::fprintf(stderr, "bad policy: %s\n", policy.error().message().c_str());
    std::exit(1);
  }
  return std::make_shared<const Policy>(*std::move(policy));
}

// 20 deny rules over hosts, paths and a header, 5 allow rules, split over two
// files as a user would write them; bodyRule adds one body pattern.
PolicyPtr mergedPolicy(bool bodyRule) {
  std::string trackers = "network:\n  deny:\n";
  for (int i = 0; i < 16; ++i) trackers += fmt::format("    - host: '*.tracker{}.example'\n", i);
  trackers += "    - {method: 'POST|PUT', host: '*.filehost.example'}\n";
  trackers += "    - {path: '/wp-admin/|/phpmyadmin'}\n";
  trackers += "    - {header: '(?m)^X-Debug-Token: '}\n";
  trackers += bodyRule ? "    - {method: POST, body: 'password=[^&]{4,}'}\n" : "    - {query: 'session=[0-9a-f]{32}'}\n";

  std::string allowed = "network:\n  allow:\n";
  for (int i = 0; i < 4; ++i) allowed += fmt::format("    - host: 'api{}.tracker{}.example'\n", i, i);
  allowed += "    - host: '*.news.example'\n";
  allowed += "actions:\n  deny: [eval, upload]\n";

  auto merged = Merge({policyFrom(trackers), policyFrom(allowed)});
  if (!merged) std::exit(1);
  return *merged;
}

// A page's request with browser-like headers. The allow-only file brings an
// implicit deny-all, so every deny rule and then every allow rule is tried
// before the last allow rule lets the request through.
Request typicalRequest(std::string method, std::string body) {
  Request request{
      .method = std::move(method),
      .url = boost::urls::url("https://www.news.example/articles/2024/05/story.html?utm_source=feed&page=2"),
      .headers =
          {
              {"Accept", {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"}},
              {"Accept-Language", {"en-GB,en;q=0.9"}},
              {"Referer", {"https://www.news.example/"}},
              {"User-Agent", {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/124.0 Safari/537.36"}},
              {"sec-ch-ua", {"\"Chromium\";v=\"124\""}},
              {"sec-ch-ua-mobile", {"?0"}},
              {"sec-ch-ua-platform", {"\"Linux\""}},
              {"Upgrade-Insecure-Requests", {"1"}},
          },
      .body = {},
  };
  if (!body.empty()) request.body = [body]() -> Result<std::string> { return body; };
  return request;
}

void run(benchmark::State& state, const Policy& policy, Request request) {
  auto first = policy.Network.IsAllowed(request);
  if (!first || !first->allowed || first->rule == nullptr || first->rule->Host() != "*.news.example") {
    state.SkipWithError("the request is not judged the way this benchmark means to measure");
    return;
  }
  for (auto _ : state) {
    auto judgement = policy.Network.IsAllowed(request);
    benchmark::DoNotOptimize(judgement);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_IsAllowed_TypicalRequest(benchmark::State& state) {
  auto policy = mergedPolicy(false);
  run(state, *policy, typicalRequest("GET", ""));
}
BENCHMARK(BM_IsAllowed_TypicalRequest);

void BM_IsAllowed_BodyRule100KB(benchmark::State& state) {
  auto policy = mergedPolicy(true);
  std::string body = "user=ada&comment=" + std::string(100 * 1024, 'x');
  run(state, *policy, typicalRequest("POST", body));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_IsAllowed_BodyRule100KB);

}  // namespace
}  // namespace ovrin::policy

BENCHMARK_MAIN();
