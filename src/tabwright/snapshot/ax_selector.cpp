/*
 * Finds the nodes of a page that selectors such as "region:About" name. Each selector text is
 * parsed once, then the nodes of the tree are tested against the parsed list in delivery order.
 * Filtered takes the result, as a set, for its exclusions.
 */
#include "tabwright/snapshot/ax_selector.h"

#include <algorithm>

#include "tabwright/snapshot/page_snapshot.h"
#include "tabwright/snapshot/page_text.h"

namespace ovrin::snapshot {

AXSelector parseAXSelector(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return {.role = std::string(text), .name = {}, .hasName = false};
  // Only the first colon splits, so "region:a:b" has the name part "a:b". hasName keeps "region:",
  // which compares names, apart from "region", which ignores them.
  return {.role = std::string(text.substr(0, colon)), .name = normalizeText(text.substr(colon + 1)), .hasName = true};
}

bool AXSelector::matches(const AXNode& node) const {
  return node.role == role && (!hasName || normalizeText(node.name) == name);
}

// Only the top document is searched: scopes never reach into frames.
std::vector<NodeIndex> PageSnapshot::selectNodes(const std::vector<std::string>& selectors) const {
  if (selectors.empty()) return {};
  std::vector<AXSelector> parsed;
  parsed.reserve(selectors.size());
  for (const auto& text : selectors) parsed.push_back(parseAXSelector(text));
  std::vector<NodeIndex> selected;
  for (NodeIndex node = 0; node < tree.nodes.size(); ++node) {
    const AXNode& n = tree.nodes[node];
    // A node that several selectors match is still added only once.
    if (std::ranges::any_of(parsed, [&](const AXSelector& s) { return s.matches(n); })) selected.push_back(node);
  }
  return selected;
}

NodeSet PageSnapshot::selectSet(const std::vector<std::string>& selectors) const {
  auto selected = selectNodes(selectors);
  return {selected.begin(), selected.end()};
}

}  // namespace ovrin::snapshot
