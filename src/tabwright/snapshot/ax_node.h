#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

namespace ovrin::snapshot {

// A property of an accessibility node that carries a value object.
struct AXProperty {
  std::string name;
  std::string text;  // the value as text
};

// One node of the browser's accessibility tree (Accessibility.AXNode), with
// its role, name and value read as text.
struct AXNode {
  std::string nodeID;
  bool ignored = false;
  std::string role;
  std::string name;
  std::string value;
  std::vector<AXProperty> properties;  // only those with a value object, in order
  std::string parentID;
  std::vector<std::string> childIDs;
  int backendDOMNodeID = 0;  // 0: no DOM node behind it
};

// An accessibility value object ({"type": ..., "value": ...}) as text: a
// string as it is, true and false, a number in its shortest Go-like form;
// anything else, or no value object at all, is empty.
std::string axValueText(const boost::json::value& valueObject);

// None for a null entry (or anything that is not an object).
std::optional<AXNode> parseAXNode(const boost::json::value& entry);

// The text of the first property of that name, or empty; whether there is one.
std::string nodeProperty(const AXNode& node, std::string_view name);
std::optional<std::string> nodePropertyValue(const AXNode& node, std::string_view name);

}  // namespace ovrin::snapshot
