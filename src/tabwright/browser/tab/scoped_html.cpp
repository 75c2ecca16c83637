#include <fmt/format.h>

#include "tabwright/snapshot/page_text.h"
#include "tabwright/browser/tab/page_reading.h"
#include "tabwright/browser/tab/shown_html.h"

namespace ovrin::browser {

namespace {

using snapshot::NodeSet;

// Every ancestor of an excluded node: these lose their own tags and stand
// as their kept parts.
NodeSet ancestorsOf(const snapshot::AXTree& tree, const NodeSet& nodes) {
  NodeSet ancestors;
  for (snapshot::NodeIndex node : nodes) {
    for (snapshot::NodeIndex at = tree.parents[node]; at != snapshot::kNoNode; at = tree.parents[at]) {
      if (!ancestors.insert(at).second) break;  // the rest of the way up is in already
    }
  }
  return ancestors;
}

// A text run stands in the HTML as text: characters that would read as
// markup are written as references.
std::string asHTMLText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// The same roots and exclusions as a snapshot's. Exclusions are the top
// document's, so roots inside frames are read whole.
Result<std::string> PageReading::scopedHTML(const Context& ctx, const snapshot::OutputFilter& filter,
                                            const Markup& markup) const {
  auto snapshot = TRY(snapshotWithIDs(ctx, snapshot::SnapshotDefault, filter.IncludeElementIDs));
  auto roots = filter.hasIncludeScope()
                   ? snapshot.includeRootIDs(filter)
                   : std::vector<snapshot::IDResolution>{{.owner = &snapshot, .node = snapshot.tree.root, .idPrefix = {}}};
  const NodeSet excluded = snapshot.selectSet(filter.ExcludeAXScope);
  const NodeSet split = ancestorsOf(snapshot.tree, excluded);
  std::vector<std::string> kept;
  for (const auto& root : roots) {
    bool top = root.owner == &snapshot;
    auto html = TRY(collectKeptHTML(ctx, *root.owner, root.node, top ? &excluded : nullptr, top ? &split : nullptr, markup));
    if (!html.empty()) kept.push_back(std::move(html));
  }
  return fmt::format("{}", fmt::join(kept, "\n"));
}

// Depth first with a stack of its own: hostile pages nest deeper than a
// thread's stack reaches. Text runs are taken as text; a node kept whole is
// read from the live DOM; an ancestor of an excluded node, or a node with no
// DOM node behind it, stands as its children's kept parts.
Result<std::string> PageReading::collectKeptHTML(const Context& ctx, const snapshot::PageSnapshot& owner,
                                                 snapshot::NodeIndex node, const NodeSet* excluded,
                                                 const NodeSet* split, const Markup& markup) const {
  // A frame in another process is read on its own session.
  auto session = TRY_WRAP(sessionOf(ctx, owner.frameTarget), "resolving scoped element");
  std::vector<std::string> kept;
  std::vector<snapshot::NodeIndex> pending{node};
  while (!pending.empty()) {
    snapshot::NodeIndex at = pending.back();
    pending.pop_back();
    if ((excluded != nullptr && excluded->contains(at)) || at >= owner.tree.nodes.size()) continue;
    const snapshot::AXNode& n = owner.tree.nodes[at];
    if (n.role == "StaticText") {
      kept.push_back(asHTMLText(snapshot::normalizeText(n.name)));
    } else if ((split != nullptr && split->contains(at)) || n.backendDOMNodeId == 0) {
      const auto& children = owner.tree.children[at];
      pending.insert(pending.end(), children.rbegin(), children.rend());
    } else {
      auto element = TRY_WRAP(session.ElementFromNode(n.backendDOMNodeId), "resolving scoped element");
      kept.push_back(TRY(markup.shown ? shownHTML(element, markup.baseURL) : element.HTML()));
    }
    if (!kept.empty() && kept.back().empty()) kept.pop_back();
  }
  return fmt::format("{}", fmt::join(kept, "\n"));
}

}  // namespace ovrin::browser
