#pragma once

#include <string>
#include <string_view>

#include "tabwright/snapshot/ax_node.h"

namespace ovrin::snapshot {

// A region of a page named by its accessibility role and, optionally, its
// name: "main", "navigation", "region:About".
struct AXSelector {
  std::string role;  // exact, case-sensitive
  std::string name;  // normalized
  bool hasName = false;

  // The role matches exactly and, when the selector names one, so does the
  // node's normalized name: roles and names are case-sensitive.
  bool Matches(const AXNode& node) const;
};

// Splits at the first ":": the role stands as written, the name after it is
// normalized. Without ":" the whole text is the role.
AXSelector parseAXSelector(std::string_view text);

}  // namespace ovrin::snapshot
