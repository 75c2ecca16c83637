#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace re2 {
class RE2;
}

namespace ovrin::policy {

// A compiled pattern; RE2 matching is safe from many threads at once.
using Matcher = std::shared_ptr<const re2::RE2>;

// One network rule: up to six patterns, each with its compiled matcher once
// compileRules has run. A rule with no pattern matches every request.
struct Rule {
  std::string Method;  // regular expression, letter case ignored
  std::string Host;    // wildcard pattern (* and ?) over the whole host
  std::string Path;    // regular expressions, unanchored, case-sensitive
  std::string Query;
  std::string Header;
  std::string Body;

  // Absent for empty patterns.
  Matcher methodRegex;
  Matcher hostRegex;
  Matcher pathRegex;
  Matcher queryRegex;
  Matcher headerRegex;
  Matcher bodyRegex;

  // "method=POST host=*.example.com", or "deny all" for a rule with no pattern.
  std::string String() const;
};

// Compiles every rule's non-empty patterns in list order, replacing the
// matchers a rule had; the first bad pattern fails.
Status compileRules(std::vector<Rule>& rules);

}  // namespace ovrin::policy
