/*
 * Builds the snapshot of one document from its accessibility nodes and answers what a filter needs
 * from it: which node an id names, which nodes a selector picks, and the text that results.
 * newPageSnapshot fills the tree and both directions of the id mapping; childFrames starts empty
 * and has to be filled before dotted ids can resolve. Filtered drives the rest: IncludeRootIDs
 * gathers roots through ResolveElementID and SelectNodes, PruneNestedRoots thins them out, and
 * SnapshotText prints each remaining one from the snapshot that owns it.
 */
#include "tabwright/snapshot/page_snapshot.h"

#include <algorithm>
#include <set>
#include <utility>

#include <boost/url/parse.hpp>

#include "base/text.h"
#include "tabwright/snapshot/ax_selector.h"
#include "tabwright/snapshot/element_identity.h"
#include "tabwright/snapshot/snapshot_text.h"

namespace ovrin::snapshot {

namespace {

std::string originOf(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  // "about:blank" parses but has no host, so it has no origin either.
  if (!parsed || parsed->encoded_host().empty()) return {};
  return asciiLower(parsed->scheme()) + "://" + asciiLower(parsed->encoded_host_and_port());
}

using RootKey = std::pair<const PageSnapshot*, NodeIndex>;

// The climb starts at the parent, so a root does not count as lying below itself. It stays within
// one owner's tree, because a node index means something only together with its snapshot.
bool belowAnotherRoot(const IDResolution& root, const std::set<RootKey>& roots) {
  const auto& parents = root.owner->tree.parents;
  for (NodeIndex at = parents[root.node]; at != kNoNode; at = parents[at]) {
    if (roots.contains({root.owner, at})) return true;
  }
  return false;
}

}  // namespace

// Unlike originOf, this keeps the letter case of the host as written.
std::string urlHost(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  return parsed ? std::string(parsed->encoded_host_and_port()) : std::string();
}

Result<PageSnapshot> newPageSnapshot(std::string url, std::string title, std::string_view documentID,
                                     const boost::json::array& nodes, SnapshotMode mode) {
  PageSnapshot snapshot;
  snapshot.tree = AXTree::From(nodes);
  if (snapshot.tree.nodes.empty()) return fail("accessibility tree is empty");
  // url is read here, before it is moved into the snapshot below.
  snapshot.origin = originOf(url);
  // The mode is not passed on, so an element's id does not depend on how much of the page is
  // shown.
  auto identities = computeIdentities(snapshot.tree, documentID);
  snapshot.ids = std::move(identities.ids);
  snapshot.byID = std::move(identities.byID);
  snapshot.url = std::move(url);
  snapshot.title = std::move(title);
  snapshot.mode = mode;
  return snapshot;
}

bool PageSnapshot::HasInteractive() const {
  if (!childFrames.empty()) return true;
  for (const auto& node : tree.nodes) {
    if (!node.ignored && isInteractiveRole(node.role)) return true;
  }
  return false;
}

// Each pass handles one part of the id. For "a3f81c2.b7" the first pass finds the iframe a3f81c2,
// sets idPrefix to "a3f81c2." and steps into its frame; the second finds b7 there. The owner is a
// plain pointer to this snapshot or one it holds, so the result must not outlive it.
std::optional<IDResolution> PageSnapshot::ResolveElementID(std::string_view id) const {
  IDResolution found{.owner = this, .node = kNoNode, .idPrefix = {}};
  while (true) {
    auto dot = id.find('.');
    // Without a dot, substr takes the whole rest of the id.
    auto entry = found.owner->byID.find(id.substr(0, dot));
    if (entry == found.owner->byID.end()) return std::nullopt;
    if (dot == std::string_view::npos) {
      found.node = entry->second;
      return found;
    }
    auto frame = found.owner->childFrames.find(entry->second);
    // The part before a dot has to be an iframe whose frame was captured.
    if (frame == found.owner->childFrames.end()) return std::nullopt;
    found.idPrefix.append(id.substr(0, dot + 1));
    found.owner = frame->second.get();
    id.remove_prefix(dot + 1);
  }
}

// Exclusions live in the top snapshot only, so they never reach into frames;
// a root that is itself excluded yields nothing.
std::string PageSnapshot::Filtered(const OutputFilter& filter) const {
  const NodeSet excluded = SelectSet(filter.excludeAXScope);
  std::string out;
  if (!filter.HasIncludeScope()) {
    SnapshotText(*this).WalkTree(out, excluded, tree.root, 0, false, "");
    return out;
  }
  for (const auto& root : IncludeRootIDs(filter)) {
    // Excluded indexes belong to this snapshot; in a frame the same number is a different node,
    // hence the empty set. Each root starts at depth 0, and the true flag lets a collapsed control
    // show its options when it was asked for.
    SnapshotText(*root.owner)
        .WalkTree(out, root.owner == this ? excluded : NodeSet{}, root.node, 0, true, root.idPrefix);
  }
  return out;
}

// Every include id resolves here: missing ones were refused when the
// snapshot was taken.
std::vector<IDResolution> PageSnapshot::IncludeRootIDs(const OutputFilter& filter) const {
  std::vector<IDResolution> roots;
  for (const auto& id : filter.includeElementIDs) {
    if (auto found = ResolveElementID(id)) roots.push_back(std::move(*found));
  }
  for (NodeIndex node : SelectNodes(filter.includeAXScope)) {
    roots.push_back({.owner = this, .node = node, .idPrefix = {}});
  }
  return PruneNestedRoots(std::move(roots));
}

// A root inside another would print its lines twice; so would a root named
// both by id and by selector.
std::vector<IDResolution> PageSnapshot::PruneNestedRoots(std::vector<IDResolution> roots) const {
  if (roots.size() < 2) return roots;
  // All roots are collected before any is dropped, since an outer root may come after an inner
  // one. With node 7 below node 3, the roots 7, 3, 3 leave one 3: 7 has a root above it, and the
  // second 3 is already in kept.
  std::set<RootKey> all;
  for (const auto& root : roots) all.emplace(root.owner, root.node);
  std::set<RootKey> kept;
  std::erase_if(roots, [&](const IDResolution& root) {
    return !kept.emplace(root.owner, root.node).second || belowAnotherRoot(root, all);
  });
  return roots;
}

std::vector<std::string> PageSnapshot::MissingIDs(const std::vector<std::string>& ids) const {
  std::vector<std::string> missing;
  for (const auto& id : ids) {
    if (!ResolveElementID(id)) missing.push_back(id);
  }
  return missing;
}

// Only the top document is searched: scopes never reach into frames.
std::vector<NodeIndex> PageSnapshot::SelectNodes(const std::vector<std::string>& selectors) const {
  if (selectors.empty()) return {};
  std::vector<AXSelector> parsed;
  parsed.reserve(selectors.size());
  for (const auto& text : selectors) parsed.push_back(parseAXSelector(text));
  std::vector<NodeIndex> selected;
  for (NodeIndex node = 0; node < tree.nodes.size(); ++node) {
    const AXNode& n = tree.nodes[node];
    // A node that several selectors match is added once.
    if (std::ranges::any_of(parsed, [&](const AXSelector& s) { return s.Matches(n); })) selected.push_back(node);
  }
  return selected;
}

NodeSet PageSnapshot::SelectSet(const std::vector<std::string>& selectors) const {
  auto selected = SelectNodes(selectors);
  return {selected.begin(), selected.end()};
}

}  // namespace ovrin::snapshot
