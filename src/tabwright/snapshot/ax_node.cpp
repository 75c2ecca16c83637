/*
 * Turns the browser's accessibility JSON into AXNode records, so that the tree and selector code
 * can work on plain strings. parseAXNode reads one entry and sends role, name, value and each kept
 * property through axValueText. A role, name or value of an odd shape becomes empty text instead
 * of failing the node.
 */
#include "tabwright/snapshot/ax_node.h"

#include <limits>

#include <boost/json/object.hpp>

#include "base/float_text.h"
#include "devtools/json_fields.h"

namespace ovrin::snapshot {

namespace json = boost::json;

namespace {

// A DOM node id; one out of range is none the browser gives.
int node_id_of(const json::value& value) {
  // The range is checked before the cast because converting a double outside int's range is
  // undefined; NaN fails both comparisons. 3000000000 gives 0, which computeIdentities treats as
  // having no DOM node.
  double number = devtools::number_of(value);
  bool in_range = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
  return in_range ? static_cast<int>(number) : 0;
}

std::vector<AXProperty> properties_of(const json::value& list) {
  std::vector<AXProperty> out;
  const auto* entries = list.if_array();
  if (entries == nullptr) return out;
  for (const auto& entry : *entries) {
    const auto& value = devtools::field(entry, "value");
    if (!value.is_object()) continue;
    // {"name": "level", "value": {"type": "integer", "value": 2}} is kept as level with the text
    // "2".
    out.push_back({devtools::string_field(entry, "name"), axValueText(value)});
  }
  return out;
}

std::vector<std::string> strings_of(const json::value& list) {
  std::vector<std::string> out;
  if (const auto* entries = list.if_array()) {
    out.reserve(entries->size());
    for (const auto& entry : *entries) out.push_back(devtools::string_of(entry));
  }
  return out;
}

}  // namespace

std::string axValueText(const json::value& value_object) {
  const auto& value = devtools::field(value_object, "value");
  if (const auto* text = value.if_string()) return std::string(*text);
  if (const auto* flag = value.if_bool()) return *flag ? "true" : "false";
  if (value.is_number()) return format_float(devtools::number_of(value));
  return {};
}

std::optional<AXNode> parseAXNode(const json::value& entry) {
  const auto* node = entry.if_object();
  if (node == nullptr) return std::nullopt;
  // get_bool requires a boolean, so is_bool is tested first; a flag of any other type counts as
  // not ignored.
  const auto& ignored = devtools::field(*node, "ignored");
  return AXNode{
      .nodeId = devtools::string_field(*node, "nodeId"),
      .ignored = ignored.is_bool() && ignored.get_bool(),
      .role = axValueText(devtools::field(*node, "role")),
      .name = axValueText(devtools::field(*node, "name")),
      .value = axValueText(devtools::field(*node, "value")),
      .properties = properties_of(devtools::field(*node, "properties")),
      .parentId = devtools::string_field(*node, "parentId"),
      .childIds = strings_of(devtools::field(*node, "childIds")),
      .backendDOMNodeId = node_id_of(devtools::field(*node, "backendDOMNodeId")),
  };
}

// A property whose value has no text form yields an empty string, not nullopt; nodeProperty merges
// the two cases.
std::optional<std::string> nodePropertyValue(const AXNode& node, std::string_view name) {
  for (const auto& property : node.properties) {
    if (property.name == name) return property.text;
  }
  return std::nullopt;
}

std::string nodeProperty(const AXNode& node, std::string_view name) {
  return nodePropertyValue(node, name).value_or(std::string());
}

}  // namespace ovrin::snapshot
