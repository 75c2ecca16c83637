/*
 * Builds an AXTree in passes whose order matters: ids are indexed first, because child and parent
 * links are both resolved through find. Children come from childIds and parents from parentId, two
 * sources that may disagree, so each has its own loops removed.
 */
#include "tabwright/snapshot/ax_tree.h"

namespace ovrin::snapshot {

namespace {

void index_nodes(AXTree& tree) {
  tree.index.reserve(tree.nodes.size());
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    tree.index.insert_or_assign(tree.nodes[i].nodeId, i);
    if (tree.root == kNoNode && tree.nodes[i].parentId.empty()) tree.root = i;
  }
}

// Each node under the first node that lists it, never under itself.
std::vector<NodeIndex> link_children(AXTree& tree) {
  std::vector<NodeIndex> claimed_by(tree.nodes.size(), kNoNode);
  tree.children.resize(tree.nodes.size());
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    for (const auto& id : tree.nodes[i].childIds) {
      NodeIndex child = tree.find(id);
      // Skips ids that no node has, a node listing itself, and a child already claimed, which also
      // covers an id repeated within one list.
      if (child == kNoNode || child == i || claimed_by[child] != kNoNode) continue;
      claimed_by[child] = i;
      tree.children[i].push_back(child);
    }
  }
  return claimed_by;
}

void mark_reachable(const AXTree& tree, NodeIndex from, std::vector<bool>& reached) {
  std::vector<NodeIndex> pending{from};
  reached[from] = true;
  while (!pending.empty()) {
    NodeIndex at = pending.back();
    pending.pop_back();
    for (NodeIndex child : tree.children[at]) {
      if (!reached[child]) {
        // Marking on push keeps a node from being queued twice, so the walk ends even while loops
        // remain.
        reached[child] = true;
        pending.push_back(child);
      }
    }
  }
}

// With one parent each, a node that no top node reaches sits on a loop or
// below one: cutting its link to its parent opens the loop.
void open_child_loops(AXTree& tree, const std::vector<NodeIndex>& claimed_by) {
  std::vector<bool> reached(tree.nodes.size(), false);
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    if (claimed_by[i] == kNoNode) mark_reachable(tree, i, reached);
  }
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    if (reached[i]) continue;
    // claimed_by[i] is a real node here, since the first pass reached every unclaimed one. If 0
    // and 1 list each other, 0 leaves 1's children; marking from 0 then reaches 1, whose link
    // stays.
    std::erase(tree.children[claimed_by[i]], i);
    mark_reachable(tree, i, reached);
  }
}

// Parent links by parent id, the one closing a loop dropped.
void link_parents(AXTree& tree) {
  tree.parents.resize(tree.nodes.size());
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) tree.parents[i] = tree.find(tree.nodes[i].parentId);
  enum : char { unseen, on_path, done };
  std::vector<char> state(tree.nodes.size(), unseen);
  std::vector<NodeIndex> path;
  for (NodeIndex start = 0; start < tree.nodes.size(); ++start) {
    // With 0 and 1 as each other's parent, the climb from 0 reaches 1, finds 0 on the path and
    // clears 1's parent, while 0 keeps 1. A node naming itself as parent is caught the same way.
    for (NodeIndex at = start; at != kNoNode && state[at] == unseen; at = tree.parents[at]) {
      state[at] = on_path;
      path.push_back(at);
      if (tree.parents[at] != kNoNode && state[tree.parents[at]] == on_path) tree.parents[at] = kNoNode;
    }
    // Finished nodes must not look like part of the next path, or an ancestor shared by two nodes
    // would be taken for a loop.
    for (NodeIndex at : path) state[at] = done;
    path.clear();
  }
}

}  // namespace

AXTree AXTree::from(const boost::json::array& entries) {
  AXTree tree;
  tree.nodes.reserve(entries.size());
  for (const auto& entry : entries) {
    if (auto node = parseAXNode(entry)) tree.nodes.push_back(std::move(*node));
  }
  index_nodes(tree);
  open_child_loops(tree, link_children(tree));
  link_parents(tree);
  return tree;
}

NodeIndex AXTree::find(std::string_view node_id) const {
  auto found = index.find(node_id);
  return found == index.end() ? kNoNode : found->second;
}

}  // namespace ovrin::snapshot
