#include <set>
#include <utility>

#include "tabwright/snapshot/page_snapshot.h"

namespace ovrin::snapshot {

namespace {

using RootKey = std::pair<const PageSnapshot*, NodeIndex>;

bool belowAnotherRoot(const IDResolution& root, const std::set<RootKey>& roots) {
  const auto& parents = root.owner->tree.parents;
  for (NodeIndex at = parents[root.node]; at != kNoNode; at = parents[at]) {
    if (roots.contains({root.owner, at})) return true;
  }
  return false;
}

}  // namespace

// Every include id resolves here: missing ones were refused when the
// snapshot was taken.
std::vector<IDResolution> PageSnapshot::includeRootIDs(const OutputFilter& filter) const {
  std::vector<IDResolution> roots;
  for (const auto& id : filter.IncludeElementIDs) {
    if (auto found = resolveElementID(id)) roots.push_back(std::move(*found));
  }
  for (NodeIndex node : selectNodes(filter.IncludeAXScope)) {
    roots.push_back({.owner = this, .node = node, .idPrefix = {}});
  }
  return pruneNestedRoots(std::move(roots));
}

// A root inside another would print its lines twice; so would a root named
// both by id and by selector.
std::vector<IDResolution> PageSnapshot::pruneNestedRoots(std::vector<IDResolution> roots) const {
  if (roots.size() < 2) return roots;
  std::set<RootKey> all;
  for (const auto& root : roots) all.emplace(root.owner, root.node);
  std::set<RootKey> kept;
  std::erase_if(roots, [&](const IDResolution& root) {
    return !kept.emplace(root.owner, root.node).second || belowAnotherRoot(root, all);
  });
  return roots;
}

std::vector<std::string> PageSnapshot::missingIDs(const std::vector<std::string>& ids) const {
  std::vector<std::string> missing;
  for (const auto& id : ids) {
    if (!resolveElementID(id)) missing.push_back(id);
  }
  return missing;
}

}  // namespace ovrin::snapshot
