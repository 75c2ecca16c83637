#pragma once

#include <string>

#include "tabwright/snapshot/ax_tree.h"

namespace ovrin::snapshot {

// The names of the text runs below node, joined as they stand, ignored nodes
// included; a text run's own children are not read. Not normalized.
std::string collectStaticText(const AXTree& tree, NodeIndex node);

// The normalized texts of the text runs below node that have at least two
// characters, joined with " | ", leaving out interactive elements with all
// they hold; cut to 157 characters and "..." past 160.
std::string collectContainerText(const AXTree& tree, NodeIndex node);

}  // namespace ovrin::snapshot
