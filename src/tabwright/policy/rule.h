#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tabwright/policy/host_pattern.h"

namespace ovrin::policy {

class RequestFields;

// One network rule: up to six patterns, kept as written, each compiled once
// compile has run. A rule with no pattern matches every request.
//
// Blocklists hold many thousands of rules with only a host, so a rule holds
// the host pattern itself and everything else (other patterns, their RE2
// matchers, a host whose canonical form differs from how it was written)
// only when present, shared between copies.
class Rule {
 public:
  // The patterns as written; empty ones are absent.
  struct Patterns {
    std::string method;  // regular expression, letter case ignored
    std::string host;    // host (canonicalised), * and ? as wildcards, optional :port
    std::string path;    // regular expressions, unanchored, case-sensitive
    std::string query;
    std::string header;
    std::string body;
  };

  // What a rule holds beyond a plain host pattern (rule.cpp).
  struct Details;

  Rule() = default;
  explicit Rule(Patterns patterns);

  std::string_view Method() const;
  std::string_view Host() const { return host_; }
  std::string_view Path() const;
  std::string_view Query() const;
  std::string_view Header() const;
  std::string_view Body() const;

  // "method=POST host=*.example.com", or "deny all" for a rule with no pattern.
  std::string String() const;

  // Compiles the patterns, replacing what an earlier compile made; the
  // first bad pattern fails.
  Status Compile();

  // After compile: how the host pattern finds hosts, and its canonical host
  // part ("*.example.com"); an empty host part for a rule without host.
  bool HasHost() const { return !host_.empty(); }
  HostShape GetHostShape() const { return shape_; }
  std::string_view HostKey() const;
  HostPattern GetHostPattern() const;

  bool HasBodyPattern() const;

  // Whether every pattern present finds its input (after compile).
  bool Matches(RequestFields& fields) const;

 private:
  bool hostMatches(const RequestFields& fields) const;
  bool portMatches(const RequestFields& fields) const;

  std::string host_;                        // as written
  std::shared_ptr<const Details> details_;  // absent for a rule with only a plain host
  std::uint16_t port_ = 0;                  // 0: every port, unless a port wildcard is set
  HostShape shape_ = HostShape::Any;
};

// Compiles every rule in list order; the first bad pattern fails.
Status compileRules(std::vector<Rule>& rules);

}  // namespace ovrin::policy
