#include "tabwright/browser/tab/interactable_errors.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/quote.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "tabwright/snapshot/ax_node.h"
#include "tabwright/snapshot/ax_tree.h"
#include "tabwright/browser/tab/element_errors.h"

namespace ovrin::browser {

namespace {

// The accessibility nodes of a DOM node and its ancestors, nearest first;
// the first is the DOM node's own, which may be ignored.
std::vector<snapshot::AXNode> accessibleAncestry(const devtools::Element& element) {
  auto described = element.Describe(0, false);
  if (!described) return {};
  const int backendID = static_cast<int>(devtools::numberField(*described, "backendNodeId"));
  auto tree = element.GetPage().Call("Accessibility.getPartialAXTree",
                                  {{"backendNodeId", backendID}, {"fetchRelatives", true}});
  if (!tree) return {};
  const auto* nodes = devtools::field(*tree, "nodes").if_array();
  if (nodes == nullptr) return {};
  snapshot::TextMap<snapshot::AXNode> byID;
  std::optional<snapshot::AXNode> own;
  for (const auto& entry : *nodes) {
    auto node = snapshot::parseAXNode(entry);
    if (!node) continue;
    if (node->backendDOMNodeID == backendID && (!own || (own->ignored && !node->ignored))) own = *node;
    byID.try_emplace(node->nodeID, std::move(*node));
  }
  if (!own) return {};
  std::vector<snapshot::AXNode> chain{*own};
  // The walk ends at the root, or at a link that loops.
  for (auto parent = byID.find(own->parentID); parent != byID.end() && chain.size() <= byID.size();
       parent = byID.find(parent->second.parentID)) {
    chain.push_back(parent->second);
  }
  return chain;
}

// A document is named by its title but covers nothing.
bool namesABlocker(const snapshot::AXNode& node) {
  return !node.ignored && !node.role.empty() && !node.name.empty() && node.role != "RootWebArea" &&
         node.role != "WebArea";
}

}  // namespace

Error translateInteractableErr(Error err, const std::string& sel) {
  if (const auto* covered = as<devtools::CoveredError>(err)) {
    return ErrObscured(sel, blockerDesc(covered->element.get()));
  }
  if (is<devtools::InvisibleShapeError>(err)) return ErrNotVisible(sel);
  if (is<devtools::NoPointerEventsError>(err)) return ErrNoPointerEvents(sel);
  return Error::WithCause(fmt::format("element not interactable: {}: {}", sel, err.Message()), std::move(err));
}

// What the agent must dismiss: the nearest named part of the page around the
// covering element (a dialog around its text), else the element itself.
std::string blockerDesc(const devtools::Element* covering) {
  if (covering == nullptr) return "";
  auto chain = accessibleAncestry(*covering);
  if (chain.empty()) return "";
  if (auto named = std::ranges::find_if(chain, namesABlocker); named != chain.end()) {
    return fmt::format("{} {}", named->role, quote(named->name));
  }
  const snapshot::AXNode& node = chain.front();
  if (node.ignored || node.role.empty() || node.role == "generic" || node.role == "none") return "";
  return node.role;
}

}  // namespace ovrin::browser
