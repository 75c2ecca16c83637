/*
 * Turns the devtools error for an element that cannot take input into one that names the element
 * and the cause. For a covered element it also asks the accessibility tree what lies on top.
 */
#include "tabwright/browser/interactable_errors.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "tabwright/browser/ax_node.h"
#include "tabwright/browser/element_errors.h"

namespace ovrin::browser {

namespace {

// The accessibility node of a DOM node that is not ignored.
std::optional<AXNode> accessibleNode(const devtools::Element& element) {
  // Best effort: a failed call gives no node rather than an error, so the caller still reports
  // that the element is covered.
  auto described = element.Describe(0, false);
  if (!described) return std::nullopt;
  const int backend_id = static_cast<int>(devtools::number_field(*described, "backendNodeId"));
  auto tree = element.page().Call("Accessibility.getPartialAXTree", {{"backendNodeId", backend_id}});
  if (!tree) return std::nullopt;
  const auto& nodes = devtools::field(*tree, "nodes");
  if (!nodes.is_array()) return std::nullopt;
  for (const auto& entry : nodes.get_array()) {
    auto node = parseAXNode(entry);
    // The answer can also hold related nodes, so the id must match and not just the position.
    if (node && node->backendDOMNodeId == backend_id && !node->ignored) return node;
  }
  return std::nullopt;
}

}  // namespace

Error translateInteractableErr(Error err, const std::string& sel) {
  if (const auto* covered = as<devtools::CoveredError>(err)) {
    return ErrObscured(sel, blockerDesc(covered->element.get()));
  }
  if (is<devtools::InvisibleShapeError>(err)) return ErrNotVisible(sel);
  if (is<devtools::NoPointerEventsError>(err)) return ErrNoPointerEvents(sel);
  return Error::with_cause(fmt::format("element not interactable: {}: {}", sel, err.message()), std::move(err));
}

// An empty result means nothing useful is known. The name is tested before the role, so a generic
// node named "Cookies" gives generic "Cookies", while one without a name gives nothing.
std::string blockerDesc(const devtools::Element* covering) {
  if (covering == nullptr) return "";
  auto node = accessibleNode(*covering);
  if (!node || node->role.empty()) return "";
  if (!node->name.empty()) return fmt::format("{} {}", node->role, quote(node->name));
  if (node->role == "generic" || node->role == "none") return "";
  return node->role;
}

}  // namespace ovrin::browser
