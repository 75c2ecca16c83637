#include "tabwright/browser/page_snapshot.h"

namespace ovrin::browser {

// The whole page from the top document's root.
std::string PageSnapshot::Filtered(const OutputFilter&) {
  std::string out;
  walkTree(out, tree.root, 0, false, "");
  return out;
}

}  // namespace ovrin::browser
