/*
 * Finds the first matching rule in list order without trying the whole list. The constructor sorts
 * rules by host shape: exact hosts and suffixes go into hash tables, the others into two plain
 * lists, and First keeps the lowest matching position across all four. Only positions are stored,
 * so each lookup must be given the same compiled, unchanged list the index was built from.
 */
#include "tabwright/policy/rule_index.h"

#include <bit>
#include <functional>
#include <limits>

#include "tabwright/policy/request_fields.h"

namespace ovrin::policy {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

std::string_view exactKey(const Rule& rule) { return rule.HostKey(); }
std::string_view suffixKey(const Rule& rule) { return rule.HostKey().substr(2); }  // "*." left out

std::uint32_t hashOf(std::string_view key) {
  auto hash = std::hash<std::string_view>{}(key);
  // Folded to 32 bits so that it fits the upper half of a table slot.
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

}  // namespace

void RuleIndex::Table::Build(const std::vector<Rule>& rules, const std::vector<std::uint32_t>& members, KeyOf keyOf,
                             std::vector<std::uint32_t>& next) {
  // The size is a power of two, so a mask can replace the modulo, and at least twice the member
  // count, so probing always reaches an empty slot: 5 members give 16 slots.
  slots_.assign(std::bit_ceil(std::max<std::size_t>(8, members.size() * 2)), 0);
  const std::size_t mask = slots_.size() - 1;
  // Backwards, each rule put in front of those with its key: the chains run
  // in list order.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    std::string_view key = keyOf(rules[*it]);
    std::uint64_t hash = hashOf(key);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      std::uint64_t& entry = slots_[slot];
      if (entry == 0) {
        next[*it] = kNone;
      } else {
        auto at = static_cast<std::uint32_t>(entry) - 1;
        // Another key holds this slot, so probing moves to the next one. Comparing the stored hash
        // first avoids most key comparisons.
        if ((entry >> 32) != hash || keyOf(rules[at]) != key) continue;
        next[*it] = at;
      }
      // The upper half holds the hash, the lower half the position plus one. Rule 0 is stored as
      // 1, which keeps 0 free to mean an empty slot.
      entry = hash << 32 | (std::uint64_t{*it} + 1);
      break;
    }
  }
}

std::uint32_t RuleIndex::Table::Find(const std::vector<Rule>& rules, std::string_view key, KeyOf keyOf) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  std::uint64_t hash = hashOf(key);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    std::uint64_t entry = slots_[slot];
    if (entry == 0) return kNone;
    auto at = static_cast<std::uint32_t>(entry) - 1;
    if ((entry >> 32) == hash && keyOf(rules[at]) == key) return at;
  }
}

RuleIndex::RuleIndex(const std::vector<Rule>& rules) : next_(rules.size(), kNone), size_(rules.size()), built_(true) {
  std::vector<std::uint32_t> exact, suffix;
  for (std::uint32_t i = 0; i < rules.size(); ++i) {
    const Rule& rule = rules[i];
    // These rules can match a request without a usable host, so they are kept apart and tried for
    // every request.
    if (!rule.HasHost() || rule.GetHostShape() == HostShape::Any) {
      always_.push_back(i);
    } else if (rule.GetHostShape() == HostShape::Exact) {
      exact.push_back(i);
    } else if (rule.GetHostShape() == HostShape::Suffix) {
      suffix.push_back(i);
    } else {
      wildcards_.push_back(i);
    }
  }
  exact_.Build(rules, exact, exactKey, next_);
  suffix_.Build(rules, suffix, suffixKey, next_);
  always_.shrink_to_fit();
  wildcards_.shrink_to_fit();
}

// Tries the chain from `from` while its rules come before the best so far.
void RuleIndex::walk(const std::vector<Rule>& rules, RequestFields& fields, std::uint32_t from,
                     std::uint32_t& best) const {
  for (std::uint32_t at = from; at != kNone && at < best; at = next_[at]) {
    if (rules[at].Matches(fields)) {
      best = at;
      return;
    }
  }
}

const Rule* RuleIndex::First(const std::vector<Rule>& rules, RequestFields& fields) const {
  std::uint32_t best = kNone;
  for (std::uint32_t at : always_) {
    // Positions ascend, so nothing after this one can improve on the best.
    if (at >= best) break;
    if (rules[at].Matches(fields)) best = at;
  }
  // Rules in the other three groups need a host to match, so without one they are skipped.
  if (fields.host) {
    std::string_view host = *fields.host;
    walk(rules, fields, exact_.Find(rules, host, exactKey), best);
    // Looks up what follows each dot: "a.b.example.com" tries "b.example.com", "example.com" and
    // "com". The full host is left out because a suffix rule needs at least one more label in
    // front.
    for (auto dot = host.find('.'); dot != std::string_view::npos; dot = host.find('.', dot + 1)) {
      walk(rules, fields, suffix_.Find(rules, host.substr(dot + 1), suffixKey), best);
    }
    for (std::uint32_t at : wildcards_) {
      if (at >= best) break;
      if (rules[at].Matches(fields)) best = at;
    }
  }
  return best == kNone ? nullptr : &rules[best];
}

}  // namespace ovrin::policy
