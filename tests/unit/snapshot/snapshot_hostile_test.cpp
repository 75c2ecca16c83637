/*
 * Feeds malformed accessibility trees to newPageSnapshot and compares the text that comes out.
 * node() and raw JSON strings supply the node lists, and renderNodes() turns them into text with
 * the element IDs stripped. The cases cover extreme nesting, parent and child links that loop,
 * entries that are not nodes, and values of the wrong type.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "unit/snapshot/ax_test_tree.h"

namespace ovrin::snapshot {
namespace {

namespace json = boost::json;

json::object node(int id, std::string role, std::string name, json::array children, int parent) {
  json::object out{{"nodeId", std::to_string(id)},
                   {"role", {{"type", "role"}, {"value", role}}},
                   {"name", {{"type", "computedString"}, {"value", name}}},
                   {"childIds", std::move(children)},
                   {"backendDOMNodeId", id}};
  // Parent 0 stands for none, so a root goes out without the parentId key.
  if (parent != 0) out["parentId"] = std::to_string(parent);
  return out;
}

// A refused tree is reported through EXPECT and yields empty text, so a missing snapshot is not
// dereferenced.
std::string renderNodes(const json::array& nodes, SnapshotMode mode = SnapshotDefault) {
  auto snapshot = newPageSnapshot("https://shop.test/", "", "D1", nodes, mode);
  EXPECT_TRUE(snapshot) << snapshot.error().Message();
  return snapshot ? test::withoutIDs(snapshot->Filtered({})) : "";
}

TEST(HostileTrees, NestingFarPastTheDepthLimitCostsNoStack) {
  constexpr int kDepth = 100000;
  json::array nodes;
  // Each wrapper lists the next ID as its one child: node 1 lists 2, and node 100000 lists the
  // button, 100001.
  for (int id = 1; id <= kDepth; ++id) nodes.push_back(node(id, "generic", "", {std::to_string(id + 1)}, id - 1));
  nodes.push_back(node(kDepth + 1, "button", "Deep", {}, kDepth));
  // Wrappers are not levels: the button stands at the top.
  EXPECT_EQ(renderNodes(nodes), "button \"Deep\"\n");
  EXPECT_EQ(renderNodes(nodes, SnapshotFull), "button \"Deep\"\n");
}

TEST(HostileTrees, LoopsAndSharedChildrenAreWalkedOnce) {
  // 2 and 3 list each other; 4 is listed by both 1 and 2; 5 is its own parent.
  json::array nodes{node(1, "list", "", {"2", "4"}, 0), node(2, "listitem", "A", {"3", "4"}, 3),
                    node(3, "listitem", "B", {"2", "5"}, 2), node(4, "button", "Shared", {}, 2),
                    node(5, "button", "Self", {"5"}, 5)};
  // Node 4 names 2 as its parent and 2 lists it, yet it shows once, as a child of 1, which lists
  // it too. Node 5 stands under 3, which lists it, and its link to itself adds nothing.
  EXPECT_EQ(renderNodes(nodes),
            "list\n"
            "  listitem \"A\"\n"
            "    listitem \"B\"\n"
            "      button \"Self\"\n"
            "  button \"Shared\"\n");
}

TEST(HostileTrees, NullEntriesAreDroppedAndNoneLeftFails) {
  auto nodes = json::parse(R"([null, 7, {"nodeId": "1", "role": {"value": "button"}, "name": {"value": "Ok"},
                                "backendDOMNodeId": 1}, null])")
                   .as_array();
  EXPECT_EQ(renderNodes(nodes), "button \"Ok\"\n");
  // A list that has entries but no node among them is an error, not an empty page.
  auto empty = newPageSnapshot("https://shop.test/", "", "D1", json::parse("[null, null]").as_array(), SnapshotDefault);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "accessibility tree is empty");
}

TEST(HostileTrees, OddValuesReadAsText) {
  auto nodes = json::parse(R"([{"nodeId": "1", "role": {"type": "role"}, "childIds": ["2", "3", "9"]},
     {"nodeId": "2", "parentId": "1", "role": {"value": "slider"}, "name": {"value": 12},
      "value": {"value": [1, 2]}, "properties": [{"name": "valuemax"}, {"name": "valuemax", "value": {"value": 1e21}},
      {"name": "busy", "value": {"value": true}}], "backendDOMNodeId": 1e300},
     {"nodeId": "3", "parentId": "1", "role": {"value": "button"}, "name": {"value": null}, "backendDOMNodeId": -4}])")
                   .as_array();
  // The number 12 reads as the name "12", the array value is left out, and the valuemax without a
  // value gives way to the second one. Child ID 9 has no node and is skipped, and the backend IDs
  // 1e300 and -4 do not cost their nodes a line.
  EXPECT_EQ(renderNodes(nodes), "slider \"12\" max=1e+21 busy\nbutton\n");
}

}  // namespace
}  // namespace ovrin::snapshot
