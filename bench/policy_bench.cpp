// Judgements per second of a realistic merged policy, as the request
// interception makes them while the browser holds a request paused; and
// blocklists of up to 100,000 hosts: judgement time by list size, memory per
// rule, loading a file, merging and the Fetch patterns.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "base/context.h"
#include "platform/files.h"
#include "tabwright/policy/load.h"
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
    std::fprintf(stderr, "bad policy: %s\n", policy.error().Message().c_str());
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

  auto merged = merge({policyFrom(trackers), policyFrom(allowed)});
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
  auto first = policy.network.IsAllowed(request);
  if (!first || !first->allowed || first->rule == nullptr || first->rule->Host() != "*.news.example") {
    state.SkipWithError("the request is not judged the way this benchmark means to measure");
    return;
  }
  for (auto _ : state) {
    auto judgement = policy.network.IsAllowed(request);
    benchmark::DoNotOptimize(judgement);
  }
  state.SetItemsProcessed(state.iterations());
}

void bmIsAllowedTypicalRequest(benchmark::State& state) {
  auto policy = mergedPolicy(false);
  run(state, *policy, typicalRequest("GET", ""));
}
BENCHMARK(bmIsAllowedTypicalRequest);

void bmIsAllowedBodyRule100KB(benchmark::State& state) {
  auto policy = mergedPolicy(true);
  std::string body = "user=ada&comment=" + std::string(100 * 1024, 'x');
  run(state, *policy, typicalRequest("POST", body));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(bmIsAllowedBodyRule100KB);

// A blocklist file as users download them: one host per rule, exact names
// ("h123.tracker.example") or whole domains ("*.h123.tracker.example").
std::string blocklistYAML(std::int64_t hosts, bool suffixes) {
  std::string yaml = "description: blocklist\nnetwork:\n  deny:\n";
  yaml.reserve(static_cast<std::size_t>(hosts) * 40);
  for (std::int64_t i = 0; i < hosts; ++i) {
    yaml += fmt::format("    - host: '{}h{}.tracker{}.example'\n", suffixes ? "*." : "", i, i % 97);
  }
  return yaml;
}

PolicyPtr blocklist(std::int64_t hosts, bool suffixes) {
  if (hosts == 0) return policyFrom("network:\n  deny:\n    - {host: only.example, path: /never}\n");
  return policyFrom(blocklistYAML(hosts, suffixes));
}

// A request to a host the list does not name, under a few labels so that
// every suffix is looked up, and one to a listed host.
void judgeBlocklist(benchmark::State& state, bool suffixes) {
  auto policy = blocklist(state.range(0), suffixes);
  auto missed = typicalRequest("GET", "");
  missed.url = boost::urls::url("https://cdn.static.www.news.example:8443/a.js");
  auto hit = typicalRequest("GET", "");
  hit.url = boost::urls::url(fmt::format("https://{}h{}.tracker{}.example/p", suffixes ? "a.b." : "",
                                         state.range(0) / 2, state.range(0) / 2 % 97));
  auto first = policy->network.IsAllowed(hit);
  if (!first || first->allowed != (state.range(0) == 0)) {
    state.SkipWithError("the listed host is not judged as listed");
    return;
  }
  bool which = false;
  for (auto _ : state) {
    auto judgement = policy->network.IsAllowed(which ? hit : missed);
    benchmark::DoNotOptimize(judgement);
    which = !which;
  }
  state.SetItemsProcessed(state.iterations());
}

void bmIsAllowedExactHosts(benchmark::State& state) { judgeBlocklist(state, false); }
BENCHMARK(bmIsAllowedExactHosts)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000);

void bmIsAllowedSuffixHosts(benchmark::State& state) { judgeBlocklist(state, true); }
BENCHMARK(bmIsAllowedSuffixHosts)->Arg(100000);

// Heap in use, large blocks (which malloc maps on their own) included.
std::size_t heapInUse() {
  auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The heap a validated policy holds, by rule, once the text it came from is
// gone.
void bmMemoryPerRule(benchmark::State& state) {
  for (auto _ : state) {
    std::string yaml = blocklistYAML(state.range(0), false);
    malloc_trim(0);
    auto before = heapInUse();
    Policy policy = *parsePolicy(yaml, "reading policy");
    if (!policy.Validate()) std::exit(1);
    yaml = {};
    auto after = heapInUse();
    state.counters["bytes_per_rule"] =
        static_cast<double>(after - before) / static_cast<double>(policy.network.denyList.size());
    state.counters["sizeof_rule"] = sizeof(Rule);
    benchmark::DoNotOptimize(policy);
  }
}
BENCHMARK(bmMemoryPerRule)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Load from a file: reading, YAML, validation and the index, as every reload
// of the policy folder does it.
void bmLoadFile(benchmark::State& state) {
  auto file = std::filesystem::temp_directory_path() / fmt::format("policy_bench_{}.yml", ::getpid());
  auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  if (!platform::writeFileAtomic(file, blocklistYAML(state.range(0), false), mode)) std::exit(1);
  state.counters["file_mib"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
  for (auto _ : state) {
    auto policy = load(Context::Background(), file.string());
    if (!policy) state.SkipWithError(policy.error().Message().c_str());
    benchmark::DoNotOptimize(policy);
  }
  std::filesystem::remove(file);
}
BENCHMARK(bmLoadFile)->Arg(100000)->Unit(benchmark::kMillisecond);

// Merge of a blocklist with a small policy of allow rules: a copy of every
// rule and another validation.
void bmMerge(benchmark::State& state) {
  auto list = blocklist(state.range(0), false);
  auto allowed = policyFrom("network:\n  allow:\n    - host: h1.tracker1.example\n");
  for (auto _ : state) {
    auto merged = merge({list, allowed});
    if (!merged) state.SkipWithError(merged.error().Message().c_str());
    benchmark::DoNotOptimize(merged);
  }
}
BENCHMARK(bmMerge)->Arg(100000)->Unit(benchmark::kMillisecond);

// What a router asks for every tab it sets up.
void bmDenyPatterns(benchmark::State& state) {
  auto list = blocklist(state.range(0), false);
  for (auto _ : state) {
    auto patterns = list->network.DenyPatterns();
    state.counters["patterns"] = static_cast<double>(patterns.size());
    benchmark::DoNotOptimize(patterns);
  }
}
BENCHMARK(bmDenyPatterns)->Arg(100)->Arg(100000);

}  // namespace
}  // namespace ovrin::policy

BENCHMARK_MAIN();
