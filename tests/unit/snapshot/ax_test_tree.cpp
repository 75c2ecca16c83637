/*
 * Builds accessibility trees for the snapshot tests and reads the results back. A test nests ax()
 * calls, nodesOf flattens that tree through append into the JSON list newPageSnapshot takes, and
 * snapshotOf wraps the result. The remaining helpers work on the finished snapshot: its text, its
 * text without ids, or the id of one element. Node ids follow list position, which lets tests
 * refer to nodes by plain index.
 */
#include "unit/snapshot/ax_test_tree.h"

#include <gtest/gtest.h>

#include <boost/json/object.hpp>

namespace ovrin::snapshot::test {

namespace json = boost::json;

namespace {

json::object valueObject(json::value v) { return {{"type", "computedString"}, {"value", std::move(v)}}; }

// Appends node and its subtree; returns its node id.
int append(json::array& out, const AX& node, int parent) {
  int id = static_cast<int>(out.size()) + 1;
  // Reserve the slot before recursing, so a parent precedes its subtree: root(a(b), c) gets root
  // 1, a 2, b 3, c 4. The entry is stored by index at the end because the recursion may reallocate
  // out, which would leave a reference dangling.
  out.emplace_back(json::object{});
  json::array childIDs;
  for (const auto& child : node.children) childIDs.emplace_back(std::to_string(append(out, child, id)));
  json::object entry{{"nodeId", std::to_string(id)},
                     {"ignored", node.ignored},
                     {"role", valueObject(json::string(node.role))},
                     {"childIds", std::move(childIDs)},
                     {"backendDOMNodeId", node.dom ? id : 0}};
  if (!node.name.empty()) entry["name"] = valueObject(json::string(node.name));
  if (!node.value.is_null()) entry["value"] = valueObject(node.value);
  if (!node.properties.empty()) entry["properties"] = node.properties;
  if (parent != 0) entry["parentId"] = std::to_string(parent);
  out[static_cast<std::size_t>(id - 1)] = std::move(entry);
  return id;
}

}  // namespace

// The reference returned allows chaining on a temporary from ax(), but it must be used within the
// same full expression.
AX& AX::Prop(std::string_view property, json::value v) {
  properties.emplace_back(json::object{{"name", property}, {"value", valueObject(std::move(v))}});
  return *this;
}

AX& AX::Val(json::value v) {
  value = std::move(v);
  return *this;
}

AX& AX::Ignore() {
  ignored = true;
  return *this;
}

AX& AX::NoDOM() {
  dom = false;
  return *this;
}

AX ax(std::string role, std::string name, std::vector<AX> children) {
  return AX{.role = std::move(role), .name = std::move(name), .children = std::move(children)};
}

json::array nodesOf(const AX& root) {
  json::array out;
  append(out, root, 0);
  return out;
}

PageSnapshot snapshotOf(const AX& root, SnapshotMode mode, std::string url) {
  auto snapshot = newPageSnapshot(std::move(url), "Shop", "D1", nodesOf(root), mode);
  EXPECT_TRUE(snapshot) << snapshot.error().Message();
  return std::move(snapshot).value();
}

std::string render(const AX& root, SnapshotMode mode) { return snapshotOf(root, mode).Filtered({}); }

std::string withoutIDs(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    auto end = text.find('\n');
    // The newline stays with its line, so a last line without one is copied unchanged. "
    // [8686e53] link\n" becomes "  link\n", indentation kept.
    auto line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    auto start = line.find_first_not_of(' ');
    if (start != std::string_view::npos && line[start] == '[') {
      out += line.substr(0, start);
      line.remove_prefix(line.find("] ") + 2);
    }
    out += line;
  }
  return out;
}

// Without a match the test is marked failed but continues with an empty string. A matching node
// that was given no id also yields an empty string, without a failure.
std::string idOf(const PageSnapshot& snapshot, std::string_view role, std::string_view name) {
  for (NodeIndex i = 0; i < snapshot.tree.nodes.size(); ++i) {
    const auto& node = snapshot.tree.nodes[i];
    if (node.role == role && node.name == name) return snapshot.ids[i];
  }
  ADD_FAILURE() << "no node " << role << " " << name;
  return {};
}

}  // namespace ovrin::snapshot::test
