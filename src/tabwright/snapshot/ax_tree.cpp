/*
 * Builds an indexed tree from a list of nodes that refer to each other by id. The id index comes
 * first, since both kinds of links are resolved through it. Child links come from the child id
 * lists and parent links from the parent ids, each freed of loops on its own, so the two
 * directions can disagree when the input does.
 */
#include "tabwright/snapshot/ax_tree.h"

namespace ovrin::snapshot {

namespace {

void indexNodes(AXTree& tree) {
  tree.index.reserve(tree.nodes.size());
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    tree.index.insert_or_assign(tree.nodes[i].nodeID, i);
    if (tree.root == kNoNode && tree.nodes[i].parentID.empty()) tree.root = i;
  }
}

// Each node under the first node that lists it, never under itself.
std::vector<NodeIndex> linkChildren(AXTree& tree) {
  std::vector<NodeIndex> claimedBy(tree.nodes.size(), kNoNode);
  tree.children.resize(tree.nodes.size());
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    for (const auto& id : tree.nodes[i].childIDs) {
      NodeIndex child = tree.Find(id);
      // Skips ids not in the list, self-references and children already claimed; the last also
      // drops an id listed twice by one node.
      if (child == kNoNode || child == i || claimedBy[child] != kNoNode) continue;
      claimedBy[child] = i;
      tree.children[i].push_back(child);
    }
  }
  return claimedBy;
}

void markReachable(const AXTree& tree, NodeIndex from, std::vector<bool>& reached) {
  // An explicit stack keeps a very deep tree from exhausting the call stack.
  std::vector<NodeIndex> pending{from};
  reached[from] = true;
  while (!pending.empty()) {
    NodeIndex at = pending.back();
    pending.pop_back();
    for (NodeIndex child : tree.children[at]) {
      if (!reached[child]) {
        reached[child] = true;
        pending.push_back(child);
      }
    }
  }
}

// With one parent each, a node that no top node reaches sits on a loop or
// below one: cutting its link to its parent opens the loop.
void openChildLoops(AXTree& tree, const std::vector<NodeIndex>& claimedBy) {
  std::vector<bool> reached(tree.nodes.size(), false);
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    if (claimedBy[i] == kNoNode) markReachable(tree, i, reached);
  }
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    if (reached[i]) continue;
    // If nodes 0 and 1 list each other, neither is reached above. Node 0 is then removed from the
    // children of 1, and marking from 0 reaches 1, so the link from 0 to 1 stays.
    std::erase(tree.children[claimedBy[i]], i);
    markReachable(tree, i, reached);
  }
}

// Parent links by parent id, the one closing a loop dropped.
void linkParents(AXTree& tree) {
  tree.parents.resize(tree.nodes.size());
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) tree.parents[i] = tree.Find(tree.nodes[i].parentID);
  enum : char { Unseen, OnPath, Done };
  std::vector<char> state(tree.nodes.size(), Unseen);
  std::vector<NodeIndex> path;
  for (NodeIndex start = 0; start < tree.nodes.size(); ++start) {
    for (NodeIndex at = start; at != kNoNode && state[at] == Unseen; at = tree.parents[at]) {
      state[at] = OnPath;
      path.push_back(at);
      // A parent on the current path means this link closes a loop: with 0 under 1 and 1 under 0,
      // the climb from 0 drops the parent of 1. A node naming itself is caught too, as its state
      // is set first. A parent that is Done belongs to an earlier climb, so that link is kept and
      // the climb ends there.
      if (tree.parents[at] != kNoNode && state[tree.parents[at]] == OnPath) tree.parents[at] = kNoNode;
    }
    for (NodeIndex at : path) state[at] = Done;
    path.clear();
  }
}

}  // namespace

AXTree AXTree::From(const boost::json::array& entries) {
  AXTree tree;
  tree.nodes.reserve(entries.size());
  for (const auto& entry : entries) {
    if (auto node = parseAXNode(entry)) tree.nodes.push_back(std::move(*node));
  }
  indexNodes(tree);
  openChildLoops(tree, linkChildren(tree));
  linkParents(tree);
  return tree;
}

NodeIndex AXTree::Find(std::string_view nodeID) const {
  auto found = index.find(nodeID);
  return found == index.end() ? kNoNode : found->second;
}

}  // namespace ovrin::snapshot
