#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <boost/json/array.hpp>

#include "base/error.h"
#include "tabwright/snapshot/ax_tree.h"
#include "tabwright/snapshot/output_filter.h"
#include "tabwright/snapshot/roles.h"

namespace ovrin::snapshot {

struct PageSnapshot;

using NodeSet = std::unordered_set<NodeIndex>;

// Where an element id leads: the document it lives in, its node, and the
// prefix of iframe ids ("a3f81c2.") its lines carry.
struct IDResolution {
  const PageSnapshot* owner = nullptr;
  NodeIndex node = kNoNode;
  std::string idPrefix;
};

// One captured document: its accessibility tree with element ids, and the
// snapshots of the frames inside it. Built for one request.
struct PageSnapshot {
  std::string url;
  std::string title;   // empty for frames
  std::string origin;  // "scheme://host:port" of URL, lower-cased; empty without a host
  SnapshotMode mode = SnapshotDefault;
  // The target of the session through which this document's elements are
  // reached: a frame rendered in another process, or one inside it. Empty
  // for the top document and the frames in its process.
  std::string frameTarget;

  AXTree tree;                   // the nodes, their links and the root
  std::vector<std::string> ids;  // element id per node; empty when none
  TextMap<NodeIndex> byID;       // element id to node

  std::map<NodeIndex, std::unique_ptr<PageSnapshot>> childFrames;  // iframe node to its frame
  std::unordered_set<NodeIndex> crossOrigin;                       // iframe nodes whose frame was not captured
  std::map<NodeIndex, std::string> frameLabel;                     // iframe node to its frame's host, when known

  // A captured frame, or a node of an interactive role that is not ignored.
  bool HasInteractive() const;
  // A plain id of this document, or a dotted one through captured frames.
  std::optional<IDResolution> ResolveElementID(std::string_view id) const;

  // The snapshot text, restricted by the filter's scopes: the subtrees of
  // the include roots (or the whole page without include lists), less the
  // regions the exclude selectors name. Section and match come afterwards.
  std::string Filtered(const OutputFilter& filter) const;

  // Where the include lists lead: the include ids in the order given, then
  // the top-document nodes the include selectors select, without roots that
  // lie inside another root.
  std::vector<IDResolution> IncludeRootIDs(const OutputFilter& filter) const;
  // roots less those below another root of the same snapshot and those named
  // twice, in their order.
  std::vector<IDResolution> PruneNestedRoots(std::vector<IDResolution> roots) const;
  // The ids that do not resolve here, in the order given.
  std::vector<std::string> MissingIDs(const std::vector<std::string>& ids) const;
  // The nodes of the top document, ignored ones included, that any of the
  // selectors matches, in document order; frames are not searched.
  std::vector<NodeIndex> SelectNodes(const std::vector<std::string>& selectors) const;
  NodeSet SelectSet(const std::vector<std::string>& selectors) const;
};

// A document's snapshot from its accessibility nodes, with element ids
// computed under documentID. Fails when no node is left.
Result<PageSnapshot> newPageSnapshot(std::string url, std::string title, std::string_view documentID,
                                     const boost::json::array& nodes, SnapshotMode mode);

// The host (with port) of a URL; empty when it does not parse.
std::string urlHost(std::string_view url);

}  // namespace ovrin::snapshot
