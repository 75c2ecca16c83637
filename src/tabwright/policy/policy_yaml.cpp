/*
 * Turns YAML text into a Policy in two steps: the text becomes a node tree, then the decode
 * functions walk that tree from the top-level mapping through its sections to single rules and
 * names. Each function is handed the place it is decoding, so an error can name it. The first
 * value of a wrong shape ends the whole decoding. Host, regex and action names are not checked
 * here; that is left to Policy::Validate.
 */
#include "tabwright/policy/policy_yaml.h"

#include <map>

#include <fmt/format.h>

#include "base/text.h"
#include "tabwright/policy/yaml_tree.h"

namespace ovrin::policy {

namespace {

// The mapping's values by lower-cased key; a later spelling of a key wins.
// Null values count as absent.
std::map<std::string, const YAMLNode*> byLowerKey(const YAMLNode& mapping) {
  std::map<std::string, const YAMLNode*> values;
  // Children alternate between key and value, so pair i sits at i and i + 1; the bound also skips
  // a last key without a value.
  for (std::size_t i = 0; i + 1 < mapping.children.size(); i += 2) {
    const YAMLNode& key = mapping.children[i];
    const YAMLNode& value = mapping.children[i + 1];
    // The map points into the tree, which must outlive it. A null value is skipped rather than
    // stored, so "Deny: [x]" followed by an empty "deny:" keeps the first list.
    if (key.IsScalar() && !value.IsNull()) values[asciiLower(key.text)] = &value;
  }
  return values;
}

Result<std::string> decodeText(const std::string& where, const YAMLNode& node) {
  if (!node.IsScalar()) return fail(fmt::format("{}: expected a text", where));
  return node.text;
}

// A list of texts, or one text holding a comma-separated list.
Result<std::vector<std::string>> decodeNames(const std::string& where, const YAMLNode& node) {
  std::vector<std::string> names;
  if (node.IsScalar()) {
    std::string_view text = node.text;
    // An empty text means no names, where the loop below would return one empty name.
    if (text.empty()) return names;
    for (size_t start = 0;;) {
      size_t comma = text.find(',', start);
      // After the last comma the count is npos minus start, which substr cuts to the rest of the
      // text. Pieces are kept as they are: "a, b" gives "a" and " b", and Validate trims them
      // later.
      names.emplace_back(text.substr(start, comma - start));
      if (comma == std::string_view::npos) return names;
      start = comma + 1;
    }
  }
  if (!node.IsSequence()) return fail(fmt::format("{}: expected a list of texts", where));
  for (size_t i = 0; i < node.children.size(); ++i) {
    const YAMLNode& item = node.children[i];
    // A null item becomes an empty name instead of being dropped, so it still reaches validation.
    names.push_back(item.IsNull() ? std::string() : TRY(decodeText(fmt::format("{}[{}]", where, i), item)));
  }
  return names;
}

Result<Rule> decodeRule(const std::string& where, const YAMLNode& node) {
  // An empty list item is a rule with no pattern, which matches every request.
  if (node.IsNull()) return Rule();
  if (!node.IsMap()) return fail(fmt::format("{}: expected a mapping", where));
  const std::pair<std::string_view, std::string Rule::Patterns::*> keys[] = {
      {"method", &Rule::Patterns::method}, {"host", &Rule::Patterns::host},     {"path", &Rule::Patterns::path},
      {"query", &Rule::Patterns::query},   {"header", &Rule::Patterns::header}, {"body", &Rule::Patterns::body},
  };
  Rule::Patterns patterns;
  auto values = byLowerKey(node);
  for (const auto& [key, field] : keys) {
    auto value = values.find(std::string(key));
    // A bad value is reported with its full place, such as "network.deny[0].host: expected a
    // text".
    if (value != values.end()) patterns.*field = TRY(decodeText(fmt::format("{}.{}", where, key), *value->second));
  }
  return Rule(std::move(patterns));
}

Result<std::vector<Rule>> decodeRules(const std::string& where, const YAMLNode& node) {
  if (!node.IsSequence()) return fail(fmt::format("{}: expected a list of rules", where));
  std::vector<Rule> rules;
  rules.reserve(node.children.size());
  for (size_t i = 0; i < node.children.size(); ++i) {
    rules.push_back(TRY(decodeRule(fmt::format("{}[{}]", where, i), node.children[i])));
  }
  return rules;
}

// A section with deny and allow lists: the network rules or the action names.
template <class Section, class DecodeList>
Result<Section> decodeSection(std::string_view name, const YAMLNode& node, DecodeList decodeList) {
  if (!node.IsMap()) return fail(fmt::format("{}: expected a mapping", name));
  Section section;
  // The map is walked in key order, so "allow" is decoded before "deny" whatever their order in
  // the text, and its error is the one reported when both are bad.
  for (const auto& [key, value] : byLowerKey(node)) {
    if (key == "deny") section.denyList = TRY(decodeList(fmt::format("{}.deny", name), *value));
    if (key == "allow") section.allowList = TRY(decodeList(fmt::format("{}.allow", name), *value));
  }
  return section;
}

Result<Policy> decodePolicy(const YAMLNode& root) {
  Policy policy;
  // An empty document decodes to a policy without rules, which Validate then rejects.
  if (root.IsNull()) return policy;
  if (!root.IsMap()) return fail("expected a mapping at the top level");
  for (const auto& [key, value] : byLowerKey(root)) {
    if (key == "version") policy.version = TRY(decodeText(key, *value));
    if (key == "description") policy.description = TRY(decodeText(key, *value));
    if (key == "network") policy.network = TRY(decodeSection<NetworkPolicy>(key, *value, decodeRules));
    if (key == "actions") policy.actions = TRY(decodeSection<ActionsPolicy>(key, *value, decodeNames));
  }
  return policy;
}

}  // namespace

Result<Policy> parsePolicy(std::string_view yaml, std::string_view syntaxErrorPrefix) {
  auto root = TRY_WRAP(parseYAML(yaml), syntaxErrorPrefix);
  auto policy = TRY_WRAP(decodePolicy(root), "parsing policy");
  return policy;
}

}  // namespace ovrin::policy
