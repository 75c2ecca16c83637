#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/json/array.hpp>

#include "tabwright/snapshot/ax_node.h"

namespace ovrin::snapshot {

// A map keyed by text that is looked up by string_view without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// A node's place in its tree's delivery order.
using NodeIndex = std::size_t;
inline constexpr NodeIndex kNoNode = static_cast<NodeIndex>(-1);

// One document's accessibility tree as the browser delivered it, indexed.
// Pages are outside input, so the links are made a true tree once here:
// a node is a child of the first node that lists it, and links that would
// close a loop are dropped. Every walk over it therefore ends.
struct AXTree {
  std::vector<AXNode> nodes;                     // delivery order, null entries dropped
  TextMap<NodeIndex> index;                      // by node id; a repeated id names the later node
  std::vector<std::vector<NodeIndex>> children;  // per node, children present in the tree, in order
  std::vector<NodeIndex> parents;                // per node, by its parent id; kNoNode at the top
  NodeIndex root = kNoNode;                      // the first node without a parent id

  static AXTree From(const boost::json::array& entries);

  // kNoNode when no node has that id.
  NodeIndex Find(std::string_view nodeID) const;
};

}  // namespace ovrin::snapshot
