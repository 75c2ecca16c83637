#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "tabwright/snapshot/page_snapshot.h"

namespace ovrin::snapshot::test {

// An accessibility tree written as nested nodes, delivered the way the
// browser delivers it: depth-first, node ids and backend ids counting up
// from 1, parent and child links filled in.
struct AX {
  std::string role;
  std::string name = {};
  std::vector<AX> children = {};
  boost::json::array properties = {};
  boost::json::value value = nullptr;  // the node's value; null: none
  bool ignored = false;
  bool dom = true;  // false: no DOM node behind it

  // A property whose value object holds v.
  AX& Prop(std::string_view property, boost::json::value v);
  AX& Val(boost::json::value v);
  AX& Ignore();
  AX& NoDOM();
};

AX ax(std::string role, std::string name = {}, std::vector<AX> children = {});

boost::json::array nodesOf(const AX& root);

// The snapshot of one document, "D1", at https://shop.test/.
PageSnapshot snapshotOf(const AX& root, SnapshotMode mode, std::string url = "https://shop.test/");
// Its text, and the same with every "[id] " left out.
std::string render(const AX& root, SnapshotMode mode = SnapshotDefault);
std::string withoutIDs(std::string_view text);
// The element id of the first node, in delivery order, with that role and name.
std::string idOf(const PageSnapshot& snapshot, std::string_view role, std::string_view name);

}  // namespace ovrin::snapshot::test
