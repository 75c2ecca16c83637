#pragma once

#include <string>
#include <string_view>

#include "tabwright/snapshot/page_snapshot.h"
#include "tabwright/snapshot/roles.h"

namespace ovrin::snapshot {

// The snapshot text of a captured document: its shown nodes line by line,
// indented by depth, with the frames inside it beneath their iframes.
class SnapshotText {
 public:
  explicit SnapshotText(const PageSnapshot& snapshot) : snapshot_(snapshot) {}

  // Writes the lines of a subtree, less the excluded nodes; true when it
  // wrote something significant. root: a root chosen by an include filter,
  // which shows collapsed content.
  bool WalkTree(std::string& out, const NodeSet& excluded, NodeIndex node, int depth, bool root,
                std::string_view prefix) const;

 private:
  bool walkFrame(std::string& out, NodeIndex node, std::string_view nameText, int depth, std::string_view prefix) const;
  void formatNode(std::string& out, NodeIndex node, std::string_view role, std::string_view nameText, int depth,
                  std::string_view prefix) const;
  void formatFrameNode(std::string& out, NodeIndex node, std::string_view label, int depth, std::string_view prefix,
                       std::string_view note) const;
  // A row with a column header among its children.
  bool isHeaderRow(NodeIndex node) const;
  bool walkChildren(std::string& out, const NodeSet& excluded, NodeIndex parent, int depth,
                    std::string_view prefix) const;
  bool walkShown(std::string& out, const NodeSet& excluded, NodeIndex node, NodeKind kind, int depth, bool root,
                 std::string_view prefix) const;
  bool walkElement(std::string& out, const NodeSet& excluded, NodeIndex node, NodeKind kind, int depth, bool root,
                   std::string_view prefix) const;
  bool walkContainer(std::string& out, const NodeSet& excluded, NodeIndex node, int depth,
                     std::string_view prefix) const;
  NodeKind kindOf(NodeIndex node) const;

  const PageSnapshot& snapshot_;
};

}  // namespace ovrin::snapshot
