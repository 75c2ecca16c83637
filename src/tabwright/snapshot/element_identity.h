#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabwright/snapshot/ax_tree.h"
#include "tabwright/snapshot/roles.h"

namespace ovrin::snapshot {

// The element ids of one document: 7 hex characters hashed from the
// document id, role, name and nearest container, so that unchanged content
// keeps its id across snapshots of the same document.
struct Identities {
  TextMap<NodeIndex> byID;       // element id to node
  std::vector<std::string> ids;  // per node; empty when the node has none
};

Identities computeIdentities(const AXTree& tree, std::string_view documentID);

// What one computeIdentities run has learnt about anchors: each node's
// nearest container and each container's anchor text, so that deep trees
// cost one pass.
struct AnchorCache {
  explicit AnchorCache(const AXTree& tree);

  std::vector<NodeIndex> nearest;  // per node; kUnknownAnchor until found
  std::unordered_map<NodeIndex, std::string> texts;
};

inline constexpr NodeIndex kUnknownAnchor = kNoNode - 1;

// The node's name, or the text inside it when it has none, normalized and
// cut to 157 characters and "..." past 160.
std::string identityName(const AXTree& tree, NodeIndex node, std::string_view role, NodeKind kind);
// "role:text" of the nearest container (ignored ancestors skipped), its text
// at most 32 characters; empty when there is none.
std::string identityAnchor(const AXTree& tree, NodeIndex node, AnchorCache& cache);
// The first 7 hex characters of SHA-256 over key, occurrence and salt.
std::string hashID(std::string_view key, std::size_t occurrence, int salt);

}  // namespace ovrin::snapshot
