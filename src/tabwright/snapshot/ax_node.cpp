/*
 * Converts the browser's accessibility JSON into AXNode values, taking fields of an unexpected
 * type as empty or default instead of failing. Only an entry that is not an object gives no node
 * at all. Role, name, value and the properties are all flattened to text by the same function, and
 * the lookups at the end search the flattened properties.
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
int nodeIDOf(const json::value& value) {
  double number = devtools::numberOf(value);
  // The range is checked before the cast because converting a double that does not fit an int is
  // undefined behaviour. NaN fails both comparisons and gives 0 as well; a fraction within range
  // is truncated.
  bool inRange = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
  return inRange ? static_cast<int>(number) : 0;
}

std::vector<AXProperty> propertiesOf(const json::value& list) {
  std::vector<AXProperty> out;
  const auto* entries = list.if_array();
  if (entries == nullptr) return out;
  for (const auto& entry : *entries) {
    const auto& value = devtools::field(entry, "value");
    // Skipping here keeps a property without a value object from showing up as one whose text is
    // empty.
    if (!value.is_object()) continue;
    out.push_back({devtools::stringField(entry, "name"), axValueText(value)});
  }
  return out;
}

std::vector<std::string> stringsOf(const json::value& list) {
  std::vector<std::string> out;
  if (const auto* entries = list.if_array()) {
    out.reserve(entries->size());
    for (const auto& entry : *entries) out.push_back(devtools::stringOf(entry));
  }
  return out;
}

}  // namespace

std::string axValueText(const json::value& valueObject) {
  const auto& value = devtools::field(valueObject, "value");
  if (const auto* text = value.if_string()) return std::string(*text);
  if (const auto* flag = value.if_bool()) return *flag ? "true" : "false";
  if (value.is_number()) return formatFloat(devtools::numberOf(value));
  return {};
}

std::optional<AXNode> parseAXNode(const json::value& entry) {
  const auto* node = entry.if_object();
  if (node == nullptr) return std::nullopt;
  const auto& ignored = devtools::field(*node, "ignored");
  return AXNode{
      .nodeID = devtools::stringField(*node, "nodeId"),
      .ignored = ignored.is_bool() && ignored.get_bool(),
      .role = axValueText(devtools::field(*node, "role")),
      .name = axValueText(devtools::field(*node, "name")),
      .value = axValueText(devtools::field(*node, "value")),
      .properties = propertiesOf(devtools::field(*node, "properties")),
      .parentID = devtools::stringField(*node, "parentId"),
      .childIDs = stringsOf(devtools::field(*node, "childIds")),
      .backendDOMNodeID = nodeIDOf(devtools::field(*node, "backendDOMNodeId")),
  };
}

// Keeps a missing property (nullopt) apart from one whose text is empty, a difference nodeProperty
// gives up.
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
