/*
 * Parses and applies role selectors. Only the first colon splits, so "region:A:B" has the name
 * "A:B"; selector and node names both pass through normalizeText, which makes them comparable.
 */
#include "tabwright/snapshot/ax_selector.h"

#include "tabwright/snapshot/page_text.h"

namespace ovrin::snapshot {

AXSelector parseAXSelector(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return {.role = std::string(text), .name = {}, .hasName = false};
  return {.role = std::string(text.substr(0, colon)), .name = normalizeText(text.substr(colon + 1)), .hasName = true};
}

bool AXSelector::Matches(const AXNode& node) const {
  return node.role == role && (!hasName || normalizeText(node.name) == name);
}

}  // namespace ovrin::snapshot
