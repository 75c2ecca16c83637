#include "tabwright/policy/policy_yaml.h"

#include <map>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "base/text.h"

namespace ovrin::policy {

namespace {

// The mapping's values by lower-cased key; a later spelling of a key wins.
// Null values count as absent.
std::map<std::string, YAML::Node> byLowerKey(const YAML::Node& mapping) {
  std::map<std::string, YAML::Node> values;
  for (const auto& item : mapping) {
    if (item.first.IsScalar() && !item.second.IsNull()) values[ascii_lower(item.first.Scalar())] = item.second;
  }
  return values;
}

Result<std::string> decodeText(const std::string& where, const YAML::Node& node) {
  if (!node.IsScalar()) return fail(fmt::format("{}: expected a text", where));
  return node.Scalar();
}

// A list of texts, or one text holding a comma-separated list.
Result<std::vector<std::string>> decodeNames(const std::string& where, const YAML::Node& node) {
  std::vector<std::string> names;
  if (node.IsScalar()) {
    std::string_view text = node.Scalar();
    if (text.empty()) return names;
    for (size_t start = 0;;) {
      size_t comma = text.find(',', start);
      names.emplace_back(text.substr(start, comma - start));
      if (comma == std::string_view::npos) return names;
      start = comma + 1;
    }
  }
  if (!node.IsSequence()) return fail(fmt::format("{}: expected a list of texts", where));
  for (size_t i = 0; i < node.size(); ++i) {
    names.push_back(node[i].IsNull() ? std::string() : TRY(decodeText(fmt::format("{}[{}]", where, i), node[i])));
  }
  return names;
}

Result<Rule> decodeRule(const std::string& where, const YAML::Node& node) {
  if (node.IsNull()) return Rule();
  if (!node.IsMap()) return fail(fmt::format("{}: expected a mapping", where));
  const std::pair<std::string_view, std::string Rule::Patterns::*> kKeys[] = {
      {"method", &Rule::Patterns::Method}, {"host", &Rule::Patterns::Host},     {"path", &Rule::Patterns::Path},
      {"query", &Rule::Patterns::Query},   {"header", &Rule::Patterns::Header}, {"body", &Rule::Patterns::Body},
  };
  Rule::Patterns patterns;
  auto values = byLowerKey(node);
  for (const auto& [key, field] : kKeys) {
    auto value = values.find(std::string(key));
    if (value != values.end()) patterns.*field = TRY(decodeText(fmt::format("{}.{}", where, key), value->second));
  }
  return Rule(std::move(patterns));
}

Result<std::vector<Rule>> decodeRules(const std::string& where, const YAML::Node& node) {
  if (!node.IsSequence()) return fail(fmt::format("{}: expected a list of rules", where));
  std::vector<Rule> rules;
  rules.reserve(node.size());
  for (size_t i = 0; i < node.size(); ++i) rules.push_back(TRY(decodeRule(fmt::format("{}[{}]", where, i), node[i])));
  return rules;
}

// A section with deny and allow lists: the network rules or the action names.
template <class Section, class DecodeList>
Result<Section> decodeSection(std::string_view name, const YAML::Node& node, DecodeList decodeList) {
  if (!node.IsMap()) return fail(fmt::format("{}: expected a mapping", name));
  Section section;
  for (const auto& [key, value] : byLowerKey(node)) {
    if (key == "deny") section.DenyList = TRY(decodeList(fmt::format("{}.deny", name), value));
    if (key == "allow") section.AllowList = TRY(decodeList(fmt::format("{}.allow", name), value));
  }
  return section;
}

Result<Policy> decodePolicy(const YAML::Node& root) {
  Policy policy;
  if (root.IsNull()) return policy;
  if (!root.IsMap()) return fail("expected a mapping at the top level");
  for (const auto& [key, value] : byLowerKey(root)) {
    if (key == "version") policy.Version = TRY(decodeText(key, value));
    if (key == "description") policy.Description = TRY(decodeText(key, value));
    if (key == "network") policy.Network = TRY(decodeSection<NetworkPolicy>(key, value, decodeRules));
    if (key == "actions") policy.Actions = TRY(decodeSection<ActionsPolicy>(key, value, decodeNames));
  }
  return policy;
}

}  // namespace

Result<Policy> parsePolicy(std::string_view yaml, std::string_view syntaxErrorPrefix) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(yaml));
  } catch (const YAML::Exception& e) {
    return fail(Error::wrap(syntaxErrorPrefix, Error(e.what())));
  }
  auto policy = TRY_WRAP(decodePolicy(root), "parsing policy");
  return policy;
}

}  // namespace ovrin::policy
