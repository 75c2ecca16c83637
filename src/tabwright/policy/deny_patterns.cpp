#include "tabwright/policy/deny_patterns.h"

#include <set>

#include "tabwright/policy/network_policy.h"

namespace ovrin::policy {

namespace {

// The browser leaves a default port out of the URL it reports.
bool isDefaultPort(const std::string& port) { return port == "80" || port == "443" || port == "21"; }

void addPatterns(std::set<std::string>& patterns, const HostPattern& pattern) {
  std::vector<std::string> spellings = {pattern.host};
  // The browser keeps a trailing dot in the URL; judging removes it.
  if (!pattern.host.starts_with('[')) spellings.push_back(pattern.host + ".");
  bool onePort = !pattern.port.empty() && pattern.port.find_first_of("*?") == std::string::npos;
  for (const auto& host : spellings) {
    if (!onePort || isDefaultPort(pattern.port)) patterns.insert("*://" + host + "/*");
    patterns.insert("*://" + host + ":" + (onePort ? pattern.port : "*") + "/*");
  }
  // The browser writes an IPv4-mapped IPv6 host as [::ffff:7f00:1]; judging
  // reads it as the IPv4 address.
  if (canMatchIpv4(pattern)) patterns.insert("*://[::ffff:*");
}

}  // namespace

std::vector<std::string> denyPatternsOf(const std::vector<Rule>& rules) {
  std::set<std::string> patterns;
  for (const auto& rule : rules) {
    if (!rule.HasHost() || rule.GetHostShape() == HostShape::Any) return kEverything;
    addPatterns(patterns, rule.GetHostPattern());
    if (patterns.size() > kMaxDenyPatterns) return kEverything;
  }
  return {patterns.begin(), patterns.end()};
}

}  // namespace ovrin::policy
