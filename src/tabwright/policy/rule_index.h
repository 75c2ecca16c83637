#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tabwright/policy/rule.h"

namespace ovrin::policy {

class RequestFields;

// Finds the first rule of a list that matches a request without walking the
// list: rules with one host are looked up by that host, "*.suffix" rules by
// each label suffix of the request's host. Only rules without a host, with
// any host, or with other wildcards are tried one by one. Holds positions in
// the list it was built from, never pointers, so it is only used with that
// list (NetworkPolicy keeps the two together).
class RuleIndex {
 public:
  RuleIndex() = default;
  explicit RuleIndex(const std::vector<Rule>& rules);

  // The first rule in list order that matches, or null.
  const Rule* First(const std::vector<Rule>& rules, RequestFields& fields) const;

  // Whether it was built for a list of that many rules.
  bool Built(const std::vector<Rule>& rules) const { return built_ && size_ == rules.size(); }

 private:
  // Open addressing from a key to the first rule with that key; the others
  // follow through next_.
  class Table {
   public:
    using KeyOf = std::string_view (*)(const Rule&);
    void Build(const std::vector<Rule>& rules, const std::vector<std::uint32_t>& members, KeyOf keyOf,
               std::vector<std::uint32_t>& next);
    std::uint32_t Find(const std::vector<Rule>& rules, std::string_view key, KeyOf keyOf) const;

   private:
    std::vector<std::uint64_t> slots_;  // hash in the high half, position + 1 in the low half; 0 is empty
  };

  void walk(const std::vector<Rule>& rules, RequestFields& fields, std::uint32_t from, std::uint32_t& best) const;

  Table exact_;
  Table suffix_;
  std::vector<std::uint32_t> next_;       // the next rule with the same key, in list order
  std::vector<std::uint32_t> always_;     // no host, or any host
  std::vector<std::uint32_t> wildcards_;  // other wildcard hosts
  std::size_t size_ = 0;
  bool built_ = false;
};

}  // namespace ovrin::policy
