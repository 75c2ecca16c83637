#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "tabwright/policy/request.h"
#include "tabwright/policy/rule.h"
#include "tabwright/policy/rule_index.h"

namespace ovrin::policy {

// Which requests pages may send: a request matching a deny rule is blocked
// unless an allow rule matches it too.
struct NetworkPolicy {
  std::vector<Rule> denyList;
  std::vector<Rule> allowList;

  bool IsEnabled() const;

  // Compiles both lists and indexes them for judging; Policy::Validate calls
  // it. Changing a list afterwards needs another Compile.
  Status Compile();

  // Judges one request against the compiled rules: the first matching deny
  // rule in list order, then the first matching allow rule, as if each list
  // were walked, in time that does not grow with the number of host rules.
  // Reads the request's body only when some rule has a body pattern, and
  // then leaves a reader over the same bytes in its place. Fails for a
  // request without a URL, a body that cannot be read, or rules not compiled.
  Result<Judgement> IsAllowed(Request& request) const;

  // The URL patterns (DevTools Fetch syntax) the browser must pause so that
  // every request some deny rule could match gets judged: each deny host on
  // every port it covers, with its trailing-dot spelling, and IPv4-mapped
  // IPv6 literals where a rule can match an IPv4 address. Past
  // kMaxDenyPatterns, or with a deny rule for any host, the one pattern "*".
  std::vector<std::string> DenyPatterns() const;

  bool NeedsBody() const { return needsBody_; }

 private:
  RuleIndex denyIndex_;
  RuleIndex allowIndex_;
  std::vector<std::string> denyPatterns_;
  bool needsBody_ = false;
};

// More patterns than this cost the browser a scan of the list for every
// request and a large Fetch.enable per tab; past it every request is paused
// and judged through the index instead.
inline constexpr std::size_t kMaxDenyPatterns = 500;

}  // namespace ovrin::policy
