/*
 * Gives nodes short ids derived from their content and surroundings instead of the browser's own
 * node ids. For each eligible node in delivery order, a key is built from document id, role, name
 * and container anchor, then hashed together with how often that key has occurred so far. The
 * anchor cache is shared by the whole run and belongs to that one tree.
 */
#include "tabwright/snapshot/element_identity.h"

#include <openssl/evp.h>

#include <fmt/format.h>

#include "tabwright/snapshot/node_text.h"
#include "tabwright/snapshot/page_text.h"

namespace ovrin::snapshot {

namespace {

// Keeps the parts of a key apart, so that "ab" followed by "c" does not read the same as "a"
// followed by "bc".
constexpr char kKeySeparator = '\x1f';
constexpr std::size_t kNameLimit = 160;
constexpr std::size_t kAnchorTextChars = 32;
constexpr std::size_t kIDBytes = 4;  // 8 hex characters, of which 7 are kept
constexpr std::size_t kIDLength = 7;

bool isAnchor(const AXNode& node) {
  return !node.ignored && classify(node.role, !node.name.empty(), SnapshotFull) == KindContainer;
}

// Climbs until an answer is known, then gives it to every node passed.
NodeIndex nearestContainer(const AXTree& tree, NodeIndex node, AnchorCache& cache) {
  std::vector<NodeIndex> climbed;
  NodeIndex answer = kNoNode;
  // The walk tests parents, never the starting node, so a container is anchored to the one above
  // it. It stops at the top before at could become kNoNode.
  for (NodeIndex at = node;; at = tree.parents[at]) {
    if (cache.nearest[at] != kUnknownAnchor) {
      answer = cache.nearest[at];
      break;
    }
    climbed.push_back(at);
    NodeIndex parent = tree.parents[at];
    if (parent == kNoNode || isAnchor(tree.nodes[parent])) {
      answer = parent;
      break;
    }
  }
  // The nodes climbed share this answer because no container lies between them and it. kNoNode is
  // stored as well, meaning "none", which is distinct from kUnknownAnchor.
  for (NodeIndex at : climbed) cache.nearest[at] = answer;
  return answer;
}

}  // namespace

Identities computeIdentities(const AXTree& tree, std::string_view documentID) {
  Identities out;
  out.ids.resize(tree.nodes.size());
  out.byID.reserve(tree.nodes.size());
  AnchorCache anchors(tree);
  TextMap<std::size_t> seen;
  for (NodeIndex i = 0; i < tree.nodes.size(); ++i) {
    const AXNode& node = tree.nodes[i];
    if (node.ignored || node.backendDOMNodeID == 0) continue;
    NodeKind kind = classify(node.role, !node.name.empty(), SnapshotFull);
    if (kind == KindNone) continue;
    std::string key =
        fmt::format("{}{}{}{}{}{}{}", documentID, kKeySeparator, node.role, kKeySeparator,
                    identityName(tree, i, node.role, kind), kKeySeparator, identityAnchor(tree, i, anchors));
    // Two equal buttons in one container have the same key and get occurrences 0 and 1, hence
    // different hash inputs. The numbering follows delivery order.
    std::size_t occurrence = seen[key]++;
    std::string id = hashID(key, occurrence, 0);
    // Seven hex characters are only 28 bits, so different inputs can give the same id. The later
    // node then tries salts 1, 2 and so on until its id is free.
    for (int salt = 1; out.byID.contains(id); ++salt) id = hashID(key, occurrence, salt);
    out.byID.emplace(id, i);
    out.ids[i] = std::move(id);
  }
  return out;
}

std::string identityName(const AXTree& tree, NodeIndex node, std::string_view role, NodeKind kind) {
  std::string name = tree.nodes[node].name;
  if (name.empty()) {
    // Containers without a name whose role is not a text container keep an empty name.
    if (kind == KindContainer && isTextContainerRole(role)) {
      name = collectContainerText(tree, node);
    } else if (kind == KindInteractive || kind == KindContent) {
      name = collectStaticText(tree, node);
    }
  }
  return cutText(normalizeText(name), kNameLimit);
}

AnchorCache::AnchorCache(const AXTree& tree) : nearest(tree.nodes.size(), kUnknownAnchor) {}

std::string identityAnchor(const AXTree& tree, NodeIndex node, AnchorCache& cache) {
  NodeIndex container = nearestContainer(tree, node, cache);
  if (container == kNoNode) return {};
  auto [entry, added] = cache.texts.try_emplace(container);
  if (added) {
    const AXNode& n = tree.nodes[container];
    std::string text = n.name;
    if (text.empty() && isTextContainerRole(n.role)) text = collectContainerText(tree, container);
    entry->second = n.role + ":" + std::string(firstChars(normalizeText(text), kAnchorTextChars));
  }
  return entry->second;
}

std::string hashID(std::string_view key, std::size_t occurrence, int salt) {
  std::string text = fmt::format("{}{}{}", key, kKeySeparator, occurrence);
  if (salt > 0) text += fmt::format("{}{}", kKeySeparator, salt);
  unsigned char digest[EVP_MAX_MD_SIZE];
  EVP_Digest(text.data(), text.size(), digest, nullptr, EVP_sha256(), nullptr);
  std::string hex;
  for (std::size_t i = 0; i < kIDBytes; ++i) fmt::format_to(std::back_inserter(hex), "{:02x}", digest[i]);
  hex.resize(kIDLength);
  return hex;
}

}  // namespace ovrin::snapshot
