#include "tabwright/snapshot/snapshot_capture.h"

#include <span>
#include <vector>

#include "devtools/json_fields.h"

namespace ovrin::snapshot {

namespace json = boost::json;

namespace {

// Frames below the top document are captured down to this depth.
constexpr int kMaxFrameDepth = 10;

struct FrameInfo {
  std::string url;
  std::string loaderID;
};

struct FrameTree {
  TextMap<FrameInfo> frames;  // by frame id
  FrameInfo main;
};

FrameInfo frameInfo(const json::value& frame) {
  return {devtools::stringField(frame, "url"), devtools::stringField(frame, "loaderId")};
}

// A tree node's frame, then its child trees in order; a node without a
// frame ends its branch.
FrameTree flattenFrameTree(const json::value& root) {
  FrameTree flat{.frames = {}, .main = frameInfo(devtools::field(root, "frame"))};
  std::vector<const json::value*> pending{&root};
  while (!pending.empty()) {
    const json::value& node = *pending.back();
    pending.pop_back();
    const auto& frame = devtools::field(node, "frame");
    if (!frame.is_object()) continue;
    flat.frames.try_emplace(devtools::stringField(frame, "id"), frameInfo(frame));
    if (const auto* children = devtools::field(node, "childFrames").if_array()) {
      for (auto child = children->rbegin(); child != children->rend(); ++child) pending.push_back(&*child);
    }
  }
  return flat;
}

// A frame rendered in another process is missing from the page's frame
// tree; the browser still knows it as a target whose id is the frame id.
FrameInfo lookupFrame(const devtools::Page& page, const FrameTree& frames, const std::string& frameID) {
  if (auto known = frames.frames.find(frameID); known != frames.frames.end()) return known->second;
  if (frameID.empty()) return {};
  auto target = page.Call("Target.getTargetInfo", {{"targetId", frameID}});
  if (!target) return {};
  return {devtools::stringField(devtools::objectField(*target, "targetInfo"), "url"), {}};
}

void recordLabel(PageSnapshot& snapshot, NodeIndex node, std::string label) {
  if (!label.empty()) snapshot.frameLabel[node] = std::move(label);
}

void markCrossOrigin(PageSnapshot& snapshot, NodeIndex node, std::string label) {
  snapshot.crossOrigin.insert(node);
  recordLabel(snapshot, node, std::move(label));
}

// Where a capture reads from: the session of the document at hand, and the
// sessions of the tab's frames that run in other processes.
struct Sessions {
  const devtools::Page& here;
  std::span<const devtools::Page> frames;

  const devtools::Page* Frame(std::string_view frameID) const {
    for (const auto& session : frames) {
      if (session.TargetID() == frameID) return &session;
    }
    return nullptr;
  }
};

void descendFrames(Sessions sessions, PageSnapshot& snapshot, const FrameTree& frames, SnapshotMode mode, int depth);

// A frame in another process, read on its own session: its tree, and the
// frames inside it in turn.
void captureOtherProcess(const devtools::Page& session, Sessions sessions, PageSnapshot& snapshot, NodeIndex node,
                         FrameInfo frame, std::string label, SnapshotMode mode, int depth) {
  auto frameTree = session.Call("Page.getFrameTree");
  if (!frameTree) return markCrossOrigin(snapshot, node, std::move(label));
  auto nodes = fetchAXNodes(session);
  if (!nodes) return markCrossOrigin(snapshot, node, std::move(label));
  auto inner = flattenFrameTree(devtools::field(*frameTree, "frameTree"));
  auto content = newPageSnapshot(std::move(frame.url), {}, inner.main.loaderID, *nodes, mode);
  if (!content) return markCrossOrigin(snapshot, node, std::move(label));
  content->frameTarget = session.TargetID();
  auto& child = snapshot.childFrames[node] = std::make_unique<PageSnapshot>(std::move(*content));
  recordLabel(snapshot, node, std::move(label));
  descendFrames({.here = session, .frames = sessions.frames}, *child, inner, mode, depth + 1);
}

// One iframe node: its frame's snapshot, or the reason it has none.
void captureFrame(Sessions sessions, PageSnapshot& snapshot, NodeIndex node, const FrameTree& frames, SnapshotMode mode,
                  int depth) {
  const auto& page = sessions.here;
  auto described = page.Call("DOM.describeNode", {{"backendNodeId", snapshot.tree.nodes[node].backendDOMNodeID}});
  if (!described) {
    snapshot.crossOrigin.insert(node);
    return;
  }
  const auto& owner = devtools::objectField(*described, "node");
  std::string frameID = devtools::stringField(owner, "frameId");
  FrameInfo frame = lookupFrame(page, frames, frameID);
  std::string label = urlHost(frame.url);
  // A frame rendered in another process has no content document here.
  if (frameID.empty() || !owner.contains("contentDocument")) {
    if (const auto* session = sessions.Frame(frameID)) {
      return captureOtherProcess(*session, sessions, snapshot, node, std::move(frame), std::move(label), mode, depth);
    }
    return markCrossOrigin(snapshot, node, std::move(label));
  }
  auto nodes = fetchAXNodes(page, frameID);
  if (!nodes) return markCrossOrigin(snapshot, node, std::move(label));
  auto content = newPageSnapshot(std::move(frame.url), {}, frame.loaderID, *nodes, mode);
  if (!content) return;
  content->frameTarget = snapshot.frameTarget;
  auto& child = snapshot.childFrames[node] = std::make_unique<PageSnapshot>(std::move(*content));
  recordLabel(snapshot, node, std::move(label));
  descendFrames(sessions, *child, frames, mode, depth + 1);
}

// Never fails: a frame that cannot be read is marked, not an error.
void descendFrames(Sessions sessions, PageSnapshot& snapshot, const FrameTree& frames, SnapshotMode mode, int depth) {
  if (depth >= kMaxFrameDepth) return;
  for (NodeIndex node = 0; node < snapshot.tree.nodes.size(); ++node) {
    const AXNode& n = snapshot.tree.nodes[node];
    if (n.role == "Iframe" && n.backendDOMNodeID != 0) captureFrame(sessions, snapshot, node, frames, mode, depth);
  }
}

}  // namespace

Result<json::array> fetchAXNodes(const devtools::Page& page, std::string_view frameID) {
  json::object params;
  if (!frameID.empty()) params["frameId"] = frameID;
  auto reply = TRY(page.Call("Accessibility.getFullAXTree", std::move(params)));
  auto* nodes = reply.is_object() ? reply.get_object().if_contains("nodes") : nullptr;
  if (nodes == nullptr || !nodes->is_array()) return json::array();
  return std::move(nodes->get_array());
}

Result<PageSnapshot> captureSnapshot(const devtools::Page& page, std::string_view targetID, SnapshotMode mode,
                                     std::span<const devtools::Page> frameSessions) {
  auto target = TRY_WRAP(page.Call("Target.getTargetInfo", {{"targetId", targetID}}), "getting page info");
  auto frameTree = TRY_WRAP(page.Call("Page.getFrameTree"), "getting frame tree");
  auto frames = flattenFrameTree(devtools::field(frameTree, "frameTree"));
  auto nodes = TRY_WRAP(fetchAXNodes(page), "getting accessibility tree");
  const auto& info = devtools::objectField(target, "targetInfo");
  auto snapshot = TRY(newPageSnapshot(devtools::stringField(info, "url"), devtools::stringField(info, "title"),
                                      frames.main.loaderID, nodes, mode));
  descendFrames({.here = page, .frames = frameSessions}, snapshot, frames, mode, 0);
  return snapshot;
}

}  // namespace ovrin::snapshot
