/*
 * Prints a snapshot as indented text, one line per shown node. WalkTree and walkChildren pass over
 * transparent nodes and hand the others to walkShown, which picks walkElement, walkContainer or
 * walkFrame; formatNode and formatFrameNode write the lines. Each walk returns whether it met
 * something significant, and containers and frames use that answer to decide whether they appear.
 * For this they collect their children in a buffer first. A frame is printed by a second
 * SnapshotText over its own snapshot, at the next depth and with a longer id prefix.
 */
#include "tabwright/snapshot/snapshot_text.h"

#include <fmt/format.h>

#include "base/printable.h"
#include "base/quote.h"
#include "base/text.h"
#include "tabwright/snapshot/link_text.h"
#include "tabwright/snapshot/node_text.h"
#include "tabwright/snapshot/page_snapshot.h"
#include "tabwright/snapshot/page_text.h"

namespace ovrin::snapshot {

namespace {

// Depth counts printed levels from 0, so eleven levels can appear. Transparent nodes do not add to
// it, but levels inside frames do.
constexpr int kMaxDepth = 10;
// Both limits count characters, not bytes, and include the three dots of a cut.
constexpr std::size_t kNameLimit = 160;
constexpr std::size_t kURLLimit = 40;
constexpr std::string_view kNotExpandedNote = " (cross-origin, not expanded)";
// A frame of another site, read through its own session.
constexpr std::string_view kCrossOriginNote = " (cross-origin)";

// Written as a bare word when the property reads exactly "true", in this order.
constexpr std::string_view kFlags[] = {"focused",  "checked", "pressed", "disabled",  "readonly",        "required",
                                       "selected", "invalid", "modal",   "multiline", "multiselectable", "busy"};

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

// Numbers and tokens, which the browser computes, stand bare. Anything else
// is quoted, so that no text can break a line or pose as another part.
bool isBareWord(std::string_view text) {
  // An empty text passes as a bare word; appendBare drops empty texts before it gets that far.
  while (!text.empty()) {
    const UTF8Char c = decodeUTF8(text);
    if (!c.valid || c.code == ' ' || c.code == '"' || !isPrintable(c.code)) return false;
    text.remove_prefix(c.size);
  }
  return true;
}

// A value of 3 is written as 3, while one with a space in it is quoted.
std::string bare(std::string_view text) { return isBareWord(text) ? std::string(text) : quote(text); }

void appendLabel(std::string& out, const AXNode& node, std::string_view role) {
  if (role == "LabelText") {
    out += "label";
  } else if (role == "StaticText") {
    // A heading with level 2 becomes "heading[2]"; without a level it falls through to the plain
    // role.
    out += "text";
  } else if (auto level = nodeProperty(node, "level"); role == "heading" && !level.empty()) {
    fmt::format_to(std::back_inserter(out), "heading[{}]", bare(level));
  } else {
    out += role;
  }
}

void appendQuoted(std::string& out, std::string_view key, std::string_view text) {
  if (text.empty()) return;
  out += key;
  out += quote(text);
}

void appendBare(std::string& out, std::string_view key, std::string_view text) {
  if (text.empty()) return;
  out += key;
  out += bare(text);
}

// The readable value text wins over the raw value, which is used when the former is missing or
// nothing but white space.
std::string valueText(const AXNode& node) {
  std::string text = normalizeText(nodeProperty(node, "valuetext"));
  return text.empty() ? normalizeText(node.value) : text;
}

// The query goes first and the origin next, so that the 40 characters are spent on what remains.
std::string linkText(std::string_view url, std::string_view origin) {
  return cutText(relativizeURL(stripQueryString(url), origin), kURLLimit);
}

// A node without the property cannot be expanded and is not collapsed; with it, any value but
// "true" counts as collapsed.
bool isCollapsed(const AXNode& node) {
  auto expanded = nodePropertyValue(node, "expanded");
  return expanded && *expanded != "true";
}

}  // namespace

// An ignored node is transparent whatever its role, so its children can still be shown.
NodeKind SnapshotText::kindOf(NodeIndex node) const {
  const AXNode& n = snapshot_.tree.nodes[node];
  return n.ignored ? KindNone : classify(n.role, !n.name.empty(), snapshot_.mode);
}

// An excluded node takes its whole subtree with it. The root flag matters only to walkElement, for
// the node the walk starts at; its descendants are walked with false.
bool SnapshotText::WalkTree(std::string& out, const NodeSet& excluded, NodeIndex node, int depth, bool root,
                            std::string_view prefix) const {
  if (depth > kMaxDepth || node >= snapshot_.tree.nodes.size() || excluded.contains(node)) return false;
  NodeKind kind = kindOf(node);
  if (kind == KindNone) return walkChildren(out, excluded, node, depth, prefix);
  return walkShown(out, excluded, node, kind, depth, root, prefix);
}

// Transparent children are expanded in place here instead of recursing, so
// wrappers nested however deep cost no stack: recursion is bounded by the
// printed depth.
bool SnapshotText::walkChildren(std::string& out, const NodeSet& excluded, NodeIndex parent, int depth,
                                std::string_view prefix) const {
  if (depth > kMaxDepth) return false;
  bool significant = false;
  // Each entry holds a node and the position of its next child to visit.
  std::vector<std::pair<NodeIndex, std::size_t>> stack{{parent, 0}};
  while (!stack.empty()) {
    auto& [at, next] = stack.back();
    if (next == snapshot_.tree.children[at].size()) {
      stack.pop_back();
      continue;
    }
    // The position moves on before anything is pushed: emplace_back may relocate the stack and
    // leave at and next dangling. When the child is done, its parent resumes at the following
    // sibling, which keeps document order.
    NodeIndex child = snapshot_.tree.children[at][next++];
    if (excluded.contains(child)) continue;
    NodeKind kind = kindOf(child);
    if (kind == KindNone) {
      stack.emplace_back(child, 0);
    } else {
      // The operator does not short-circuit, so later siblings are still printed once one was
      // significant.
      significant |= walkShown(out, excluded, child, kind, depth, false, prefix);
    }
  }
  return significant;
}

bool SnapshotText::walkShown(std::string& out, const NodeSet& excluded, NodeIndex node, NodeKind kind, int depth,
                             bool root, std::string_view prefix) const {
  switch (kind) {
    case KindFrame:
      return walkFrame(out, node, snapshot_.tree.nodes[node].name, depth, prefix);
    case KindContainer:
      return walkContainer(out, excluded, node, depth, prefix);
    case KindInteractive:
    case KindContent:
      return walkElement(out, excluded, node, kind, depth, root, prefix);
    case KindNone:
      break;
  }
  return false;
}

bool SnapshotText::walkElement(std::string& out, const NodeSet& excluded, NodeIndex node, NodeKind kind, int depth,
                               bool root, std::string_view prefix) const {
  const AXNode& n = snapshot_.tree.nodes[node];
  std::string nameText = normalizeText(n.name.empty() ? collectStaticText(snapshot_.tree, node) : n.name);
  // Content without any text gets no line, and its children are not visited.
  if (kind == KindContent && nameText.empty()) return false;
  formatNode(out, node, n.role, cutText(nameText, kNameLimit), depth, prefix);
  // A collapsed control keeps its options hidden until it is opened.
  bool hideChildren = kind == KindInteractive && isCollapsed(n) && !root;
  if (!hideChildren) walkChildren(out, excluded, node, depth + 1, prefix);
  // In the default mode a heading or label is written but returns false, so a list holding nothing
  // else is left out by walkContainer. Status and alert messages do keep their container.
  return kind == KindInteractive || n.role == "status" || n.role == "alert" || snapshot_.mode == SnapshotFull;
}

bool SnapshotText::walkContainer(std::string& out, const NodeSet& excluded, NodeIndex node, int depth,
                                 std::string_view prefix) const {
  const AXNode& n = snapshot_.tree.nodes[node];
  // The container's line comes before its children, but whether it is needed is known only after
  // walking them, so they go to a buffer.
  std::string inner;
  bool significant = walkChildren(inner, excluded, node, depth + 1, prefix);
  bool namedByText = isTextContainerRole(n.role) && snapshot_.mode != SnapshotInteractive;
  // In full mode a list item, article or row may stand without significant children; in the
  // default mode only a table's header row may, so that its columns stay known.
  bool shownAlone = namedByText && (snapshot_.mode == SnapshotFull || (n.role == "row" && isHeaderRow(node)));
  if (!significant && !shownAlone) return false;
  std::string nameText = n.name.empty() && namedByText ? collectContainerText(snapshot_.tree, node) : n.name;
  // Alone, a text container shows only with its text.
  if (!significant && nameText.empty()) return false;
  formatNode(out, node, n.role, nameText, depth, prefix);
  // Without a significant child the buffered lines are dropped, and the name alone stands for the
  // container.
  if (significant) out += inner;
  return true;
}

bool SnapshotText::walkFrame(std::string& out, NodeIndex node, std::string_view nameText, int depth,
                             std::string_view prefix) const {
  std::string label(nameText);
  if (label.empty()) {
    // The frame's host stands in for a missing name.
    if (auto known = snapshot_.frameLabel.find(node); known != snapshot_.frameLabel.end()) label = known->second;
  }
  auto frame = snapshot_.childFrames.find(node);
  if (snapshot_.crossOrigin.contains(node) || frame == snapshot_.childFrames.end()) {
    // With neither content nor a label there is nothing to tell the reader.
    if (label.empty()) return false;
    formatFrameNode(out, node, label, depth, prefix, kNotExpandedNote);
    return true;
  }
  // An iframe a3f81c2 in the top document gives "a3f81c2.", and one inside it appends its own id
  // and dot. ResolveElementID takes these ids apart the same way, so a printed id can be used as
  // it stands.
  std::string childPrefix = fmt::format("{}{}.", prefix, snapshot_.ids[node]);
  std::string inner;
  const PageSnapshot& content = *frame->second;
  // Exclusions name nodes of the top document only.
  if (!SnapshotText(content).WalkTree(inner, {}, content.tree.root, depth + 1, false, childPrefix)) return false;
  // Marked where the content comes from another process than this document.
  formatFrameNode(out, node, label, depth, prefix, content.frameTarget == snapshot_.frameTarget ? "" : kCrossOriginNote);
  // Reached only when the frame held something significant; otherwise the frame leaves no line at
  // all.
  out += inner;
  return true;
}

// The order of the parts is fixed: id, role, name, value, range, URL, popup, flags, expansion. A
// part with no text is left out together with its key.
void SnapshotText::formatNode(std::string& out, NodeIndex node, std::string_view role, std::string_view nameText,
                              int depth, std::string_view prefix) const {
  const AXNode& n = snapshot_.tree.nodes[node];
  indent(out, depth);
  if (!snapshot_.ids[node].empty()) fmt::format_to(std::back_inserter(out), "[{}{}] ", prefix, snapshot_.ids[node]);
  appendLabel(out, n, role);
  // walkContainer hands over a node's own name as the page gave it, so it is normalised here.
  appendQuoted(out, " ", normalizeText(nameText));
  appendQuoted(out, " value=", valueText(n));
  appendBare(out, " min=", nodeProperty(n, "valuemin"));
  appendBare(out, " max=", nodeProperty(n, "valuemax"));
  if (auto url = nodeProperty(n, "url"); !url.empty()) {
    out += " url=";
    out += quote(linkText(url, snapshot_.origin));
  }
  if (auto popup = nodeProperty(n, "hasPopup"); popup != "false") appendBare(out, " haspopup=", popup);
  for (auto flag : kFlags) {
    if (nodeProperty(n, flag) == "true") {
      out += ' ';
      out += flag;
    }
  }
  // Three outcomes: no property prints nothing, "true" prints expanded, and anything else prints
  // collapsed.
  if (auto expanded = nodePropertyValue(n, "expanded")) out += *expanded == "true" ? " expanded" : " collapsed";
  out += '\n';
}

// note carries its own leading space, or is empty for a frame read in the same process as its
// parent document.
void SnapshotText::formatFrameNode(std::string& out, NodeIndex node, std::string_view label, int depth,
                                   std::string_view prefix, std::string_view note) const {
  indent(out, depth);
  if (snapshot_.ids[node].empty()) {
    out += "iframe";
  } else {
    fmt::format_to(std::back_inserter(out), "[{}{}] iframe", prefix, snapshot_.ids[node]);
  }
  appendQuoted(out, " ", normalizeText(label));
  out += note;
  out += '\n';
}

// Looks at direct children only, ignored ones included; a column header under a wrapper does not
// make the row a header row.
bool SnapshotText::isHeaderRow(NodeIndex node) const {
  for (NodeIndex child : snapshot_.tree.children[node]) {
    if (snapshot_.tree.nodes[child].role == "columnheader") return true;
  }
  return false;
}

}  // namespace ovrin::snapshot
