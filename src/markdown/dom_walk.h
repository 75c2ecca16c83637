#pragma once

#include <vector>

#include <gumbo.h>

namespace ovrin::markdown {

// The children of a document, element or template node; none for others.
inline const GumboVector* childrenOf(const GumboNode& node) {
  switch (node.type) {
    case GUMBO_NODE_DOCUMENT:
      return &node.v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node.v.element.children;
    default:
      return nullptr;
  }
}

// Visits the subtree at root depth first with a stack of its own, since
// pages nest as deep as they like: enter(node) says whether to visit the
// node's children, and leave(node) follows them for each node entered.
template <class Enter, class Leave>
void walk(const GumboNode& root, Enter&& enter, Leave&& leave) {
  struct Frame {
    const GumboNode* node;
    unsigned nextChild;
  };
  if (!enter(root)) return;
  std::vector<Frame> stack{{&root, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const GumboVector* children = childrenOf(*frame.node);
    if (children != nullptr && frame.nextChild < children->length) {
      const auto* child = static_cast<const GumboNode*>(children->data[frame.nextChild++]);
      if (enter(*child)) stack.push_back({child, 0});
      continue;
    }
    const GumboNode* done = frame.node;
    stack.pop_back();
    leave(*done);
  }
}

}  // namespace ovrin::markdown
