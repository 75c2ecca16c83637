#include "tabwright/snapshot/page_snapshot.h"

namespace ovrin::snapshot {

// Exclusions live in the top snapshot only, so they never reach into frames;
// a root that is itself excluded yields nothing.
std::string PageSnapshot::Filtered(const OutputFilter& filter) {
  auto roots = includeRootIDs(filter);
  excluded = selectSet(filter.ExcludeAXScope);
  std::string out;
  if (filter.hasIncludeScope()) {
    for (const auto& root : roots) root.owner->walkTree(out, root.node, 0, true, root.idPrefix);
  } else {
    walkTree(out, tree.root, 0, false, "");
  }
  excluded.clear();
  return out;
}

}  // namespace ovrin::snapshot
