/*
 * Gathers the text below a node in two ways, both built on one depth-first walk whose callbacks
 * decide where to descend and when to stop. The walk keeps its own stack, so depth costs no call
 * stack, and it relies on the child links being free of loops.
 */
#include "tabwright/snapshot/node_text.h"

#include <utility>
#include <vector>

#include "tabwright/snapshot/page_text.h"
#include "tabwright/snapshot/roles.h"

namespace ovrin::snapshot {

namespace {

constexpr std::size_t kContainerTextLimit = 160;
constexpr std::string_view kContainerTextSeparator = " | ";

// Visits the descendants of node depth-first in child order. visit returns
// whether to go below the node it was given, and stop() ends the walk early.
template <class Visit, class Stop>
void walkDescendants(const AXTree& tree, NodeIndex node, Visit visit, Stop stop) {
  std::vector<std::pair<NodeIndex, std::size_t>> stack{{node, 0}};
  while (!stack.empty() && !stop()) {
    auto& [at, next] = stack.back();
    if (next == tree.children[at].size()) {
      stack.pop_back();
      continue;
    }
    // The position is advanced and the child copied out before the push, because growing the stack
    // can invalidate at and next.
    NodeIndex child = tree.children[at][next++];
    if (visit(tree.nodes[child])) stack.emplace_back(child, 0);
  }
}

}  // namespace

std::string collectStaticText(const AXTree& tree, NodeIndex node) {
  std::string text;
  walkDescendants(
      tree, node,
      [&](const AXNode& child) {
        if (child.role != "StaticText") return true;
        text += child.name;
        return false;
      },
      [] { return false; });
  return text;
}

std::string collectContainerText(const AXTree& tree, NodeIndex node) {
  std::string text;
  std::size_t chars = 0;
  walkDescendants(
      tree, node,
      [&](const AXNode& child) {
        if (isInteractiveRole(child.role)) return false;
        if (child.role != "StaticText") return true;
        std::string piece = normalizeText(child.name);
        std::size_t pieceChars = charCount(piece);
        // Dropped before the separator is added, so a lone "/" between two texts leaves no empty
        // slot.
        if (pieceChars < 2) return false;
        if (!text.empty()) {
          text += kContainerTextSeparator;
          chars += kContainerTextSeparator.size();
        }
        text += piece;
        chars += pieceChars;
        return false;
      },
      // Past the limit the cut text is settled.
      [&] { return chars > kContainerTextLimit; });
  return cutText(text, kContainerTextLimit);
}

}  // namespace ovrin::snapshot
