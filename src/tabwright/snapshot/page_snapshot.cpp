/*
 * Turns a document's accessibility nodes into a PageSnapshot and finds elements in it by id.
 * NewPageSnapshot builds the tree first, since the element ids are computed from it, and attaches
 * no frames. resolveElementID follows childFrames and hands back the owning snapshot as a raw
 * pointer, so a result holds only while that snapshot stays alive and in place.
 */
#include "tabwright/snapshot/page_snapshot.h"

#include <boost/url/parse.hpp>

#include "base/text.h"
#include "tabwright/snapshot/element_identity.h"

namespace ovrin::snapshot {

namespace {

std::string originOf(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  // Relative references and URLs such as about:blank have no host, so they get no origin.
  if (!parsed || parsed->encoded_host().empty()) return {};
  return ascii_lower(parsed->scheme()) + "://" + ascii_lower(parsed->encoded_host_and_port());
}

}  // namespace

std::string urlHost(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  return parsed ? std::string(parsed->encoded_host_and_port()) : std::string();
}

Result<PageSnapshot> NewPageSnapshot(std::string URL, std::string title, std::string_view documentID,
                                     const boost::json::array& nodes, SnapshotMode mode) {
  PageSnapshot snapshot;
  snapshot.tree = AXTree::from(nodes);
  if (snapshot.tree.nodes.empty()) return fail("accessibility tree is empty");
  snapshot.Origin = originOf(URL);
  auto identities = computeIdentities(snapshot.tree, documentID);
  snapshot.ids = std::move(identities.ids);
  snapshot.byID = std::move(identities.byID);
  // Moved only here because originOf above still reads it.
  snapshot.URL = std::move(URL);
  snapshot.Title = std::move(title);
  snapshot.Mode = mode;
  return snapshot;
}

bool PageSnapshot::hasInteractive() const {
  if (!childFrames.empty()) return true;
  for (const auto& node : tree.nodes) {
    if (!node.ignored && isInteractiveRole(node.role)) return true;
  }
  return false;
}

// Each turn consumes one dotted part. For "a1.b2.c3" the owner steps into the frame of a1, then of
// b2, idPrefix grows to "a1.b2.", and c3 is looked up in that innermost document. An unknown part,
// or a leading part whose node has no captured frame, gives nullopt.
std::optional<IDResolution> PageSnapshot::resolveElementID(std::string_view id) const {
  IDResolution found{.owner = this, .node = kNoNode, .idPrefix = {}};
  while (true) {
    auto dot = id.find('.');
    auto entry = found.owner->byID.find(id.substr(0, dot));
    if (entry == found.owner->byID.end()) return std::nullopt;
    if (dot == std::string_view::npos) {
      found.node = entry->second;
      return found;
    }
    auto frame = found.owner->childFrames.find(entry->second);
    if (frame == found.owner->childFrames.end()) return std::nullopt;
    found.idPrefix.append(id.substr(0, dot + 1));
    found.owner = frame->second.get();
    id.remove_prefix(dot + 1);
  }
}

}  // namespace ovrin::snapshot
