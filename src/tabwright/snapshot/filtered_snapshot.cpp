#include "tabwright/snapshot/page_snapshot.h"

namespace ovrin::snapshot {

// Exclusions live in the top snapshot only, so they never reach into frames;
// a root that is itself excluded yields nothing.
std::string PageSnapshot::Filtered(const OutputFilter& filter) const {
  const NodeSet excluded = selectSet(filter.ExcludeAXScope);
  std::string out;
  if (!filter.hasIncludeScope()) {
    walkTree(out, excluded, tree.root, 0, false, "");
    return out;
  }
  for (const auto& root : includeRootIDs(filter)) {
    root.owner->walkTree(out, root.owner == this ? excluded : NodeSet{}, root.node, 0, true, root.idPrefix);
  }
  return out;
}

}  // namespace ovrin::snapshot
