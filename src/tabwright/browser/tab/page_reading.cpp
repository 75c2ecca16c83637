#include "tabwright/browser/tab/page_reading.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "devtools/json_fields.h"
#include "markdown/markdown.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/browser/tab/shown_html.h"
#include "tabwright/filters/match_filter.h"
#include "tabwright/filters/section_filter.h"
#include "tabwright/snapshot/element_identity.h"
#include "tabwright/snapshot/page_text.h"
#include "tabwright/snapshot/snapshot_capture.h"

namespace ovrin::browser {

Result<std::string> PageReading::DoSnapshot(const Context& ctx, snapshot::SnapshotMode mode, const snapshot::OutputFilter& filter) const {
  waits_.WaitPageSettle(ctx);
  auto snapshot = TRY(snapshotWithIDs(ctx, mode, filter.includeElementIDs));
  auto section = TRY(filters::applySection(snapshot.Filtered(filter), filter.section, filters::HeadingForm::Snapshot));
  return filters::applyMatch(section, filter.match);
}

// A page without anything to act on may not have built its accessibility
// tree yet: it is read once more after the settle wait. Never reloaded: a
// reload would send a form's request again and lose what the page shows.
Result<snapshot::PageSnapshot> PageReading::snapshotWithIDs(const Context& ctx, snapshot::SnapshotMode mode,
                                          const std::vector<std::string>& includeIDs) const {
  auto mark = markBeforeCapture(ctx);
  auto snapshot = TRY(capture(ctx, mode));
  if (includeIDs.empty() && !snapshot.HasInteractive()) {
    waits_.WaitPageSettle(ctx);
    mark = markBeforeCapture(ctx);
    snapshot = TRY(capture(ctx, mode));
  }
  rememberIDs(std::move(mark), snapshot.tree, snapshot.byID);
  if (auto missing = snapshot.MissingIDs(includeIDs); !missing.empty()) return fail(ErrNoElement(missing.front()));
  return snapshot;
}

Result<snapshot::PageSnapshot> PageReading::capture(const Context& ctx, snapshot::SnapshotMode mode) const {
  auto frames = frames_.Sessions();
  for (auto& frame : frames) frame = frame.WithContext(ctx);
  return snapshot::captureSnapshot(page_.Under(ctx), page_.TargetID(), mode, frames);
}

// The HTML of the whole document, or of what the scopes select; as Markdown
// what the page shows of it, with links resolved against the document's
// base, and the section filter finds its "#" headings.
Result<std::string> PageReading::DoExtract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) const {
  waits_.WaitPageSettle(ctx);
  if (html) {
    auto page = TRY_WRAP(extractedHTML(ctx, filter, {.shown = false}), "extracting HTML");
    if (!filter.section.empty()) return fail("section is not supported for html output; use snapshot or markdown");
    return filters::applyMatch(page, filter.match);
  }
  auto base = TRY_WRAP(documentBaseURL(page_.Under(ctx)), "extracting HTML");
  auto page = TRY_WRAP(extractedHTML(ctx, filter, {.shown = true, .baseURL = base}), "extracting HTML");
  auto markdown = TRY_WRAP(markdown::toMarkdown(page, base), "converting HTML to markdown");
  auto section = TRY(filters::applySection(markdown, filter.section, filters::HeadingForm::Markdown));
  return filters::applyMatch(section, filter.match);
}

Result<std::string> PageReading::extractedHTML(const Context& ctx, const snapshot::OutputFilter& filter,
                                               const Markup& markup) const {
  if (filter.HasScope()) return scopedHTML(ctx, filter, markup);
  auto page = page_.Under(ctx);
  return markup.shown ? shownDocumentHTML(page) : page.HTML();
}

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
  auto snapshot = TRY(snapshotWithIDs(ctx, snapshot::SnapshotDefault, filter.includeElementIDs));
  auto roots = filter.HasIncludeScope()
                   ? snapshot.IncludeRootIDs(filter)
                   : std::vector<snapshot::IDResolution>{{.owner = &snapshot, .node = snapshot.tree.root, .idPrefix = {}}};
  const NodeSet excluded = snapshot.SelectSet(filter.excludeAXScope);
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
    } else if ((split != nullptr && split->contains(at)) || n.backendDOMNodeID == 0) {
      const auto& children = owner.tree.children[at];
      pending.insert(pending.end(), children.rbegin(), children.rend());
    } else {
      auto element = TRY_WRAP(session.ElementFromNode(n.backendDOMNodeID), "resolving scoped element");
      kept.push_back(TRY(markup.shown ? shownHTML(element, markup.baseURL) : element.HTML()));
    }
    if (!kept.empty() && kept.back().empty()) kept.pop_back();
  }
  return fmt::format("{}", fmt::join(kept, "\n"));
}

namespace {

using namespace std::chrono_literals;

// The same bound as the settle wait: a page still rendering gets that long.
constexpr Clock::duration kFindBudget = 2s;
constexpr Clock::duration kFindInterval = 250ms;

}  // namespace

Result<Element> PageReading::ResolveElement(const Context& ctx, std::string_view id) const {
  std::optional<LocatedNode> node;
  if (inFrame(id)) {
    node = TRY(findInFrames(ctx, id));
  } else {
    // One look at the page's activity: whether the ids captured last still
    // hold, and when not, the mark the capture that follows is taken after.
    auto mark = markBeforeCapture(ctx);
    if (auto known = capturedNode(mark, id)) {
      if (auto element = elementOf(ctx, {.node = std::move(*known)}, id)) return element;
    }
    node = TRY(findInMainFrame(ctx, id, std::move(mark)));
  }
  if (!node) node = TRY(findByIDRetry(ctx, id));
  if (!node) return fail(ErrNoElement(std::string(id)));
  return elementOf(ctx, *node, id);
}

Result<Element> PageReading::elementOf(const Context& ctx, const LocatedNode& located, std::string_view id) const {
  const auto& node = located.node;
  auto session = sessionOf(ctx, located.frameTarget);
  auto el = session ? session->ElementFromNode(node.backendDOMNodeID) : Result<devtools::Element>(fail(session.error()));
  if (!el) {
    auto message = fmt::format("element {} just left the page: {}", quote(id), el.error().Message());
    return fail(Error::WithCause(std::move(message), std::move(el).error()));
  }
  return Element{.el = el->WithWaitPolicy(devtools::WaitPolicy::FailImmediately),
                 .role = node.role,
                 .name = node.name,
                 .id = std::string(id)};
}

std::optional<devtools::ActivityMark> PageReading::markBeforeCapture(const Context& ctx) const {
  auto mark = devtools::activityMark(page_.Under(ctx));
  if (!mark) return std::nullopt;
  return std::move(*mark);
}

void PageReading::rememberIDs(std::optional<devtools::ActivityMark> mark, const snapshot::AXTree& tree,
                              const snapshot::TextMap<snapshot::NodeIndex>& byID) const {
  captured_.reset();
  if (!mark) return;
  CapturedIDs captured{.mark = std::move(*mark), .nodes = {}};
  captured.nodes.reserve(byID.size());
  for (const auto& [id, index] : byID) {
    const auto& node = tree.nodes[index];
    snapshot::AXNode kept;
    kept.role = node.role;
    kept.name = node.name;
    kept.backendDOMNodeID = node.backendDOMNodeID;
    captured.nodes.emplace(id, std::move(kept));
  }
  captured_ = std::move(captured);
}

// Frames' ids are not remembered: their documents change unseen.
std::optional<snapshot::AXNode> PageReading::capturedNode(const std::optional<devtools::ActivityMark>& now,
                                                          std::string_view id) const {
  if (!captured_ || !now) return std::nullopt;
  if (now->watcher != captured_->mark.watcher || now->changes != captured_->mark.changes) return std::nullopt;
  auto found = captured_->nodes.find(id);
  if (found == captured_->nodes.end()) return std::nullopt;
  return found->second;
}

Result<Element> PageReading::ResolvePrepared(const Context& ctx, std::string_view id,
                                     const std::function<Status(const Element&)>& prepare) const {
  auto element = TRY(ResolveElement(ctx, id));
  auto first = prepare(element);
  if (first) return element;
  if (ctx.Done()) return fail(std::move(first).error());
  // A second attempt cut short by the deadline says less than the first.
  auto cutShort = [&](const Error& err) { return ctx.Done() && (is<DeadlineExceeded>(err) || is<Canceled>(err)); };
  auto again = ResolveElement(ctx, id);
  if (!again) return fail(cutShort(again.error()) ? std::move(first).error() : std::move(again).error());
  auto second = prepare(*again);
  if (!second) return fail(cutShort(second.error()) ? std::move(first).error() : std::move(second).error());
  return again;
}

// An id of a frame's element is dotted.
bool PageReading::inFrame(std::string_view id) { return id.find('.') != std::string_view::npos; }

Result<std::optional<PageReading::LocatedNode>> PageReading::findByID(const Context& ctx, std::string_view id) const {
  if (inFrame(id)) return findInFrames(ctx, id);
  return findInMainFrame(ctx, id, markBeforeCapture(ctx));
}

// A frame's id needs the frames, so a whole capture.
Result<std::optional<PageReading::LocatedNode>> PageReading::findInFrames(const Context& ctx, std::string_view id) const {
  auto snapshot = TRY(capture(ctx, snapshot::SnapshotDefault));
  auto found = snapshot.ResolveElementID(id);
  if (!found) return std::nullopt;
  return LocatedNode{.node = found->owner->tree.nodes[found->node], .frameTarget = found->owner->frameTarget};
}

// A plain id reads only the main frame's tree, the page's activity marked
// before.
Result<std::optional<PageReading::LocatedNode>> PageReading::findInMainFrame(
    const Context& ctx, std::string_view id, std::optional<devtools::ActivityMark> mark) const {
  auto nodes = TRY_WRAP(snapshot::fetchAXNodes(page_.Under(ctx)), "getting accessibility tree");
  auto document = TRY(documentID(ctx));
  auto tree = snapshot::AXTree::From(nodes);
  auto identities = snapshot::computeIdentities(tree, document);
  rememberIDs(std::move(mark), tree, identities.byID);
  auto found = identities.byID.find(id);
  if (found == identities.byID.end()) return std::nullopt;
  return LocatedNode{.node = std::move(tree.nodes[found->second])};
}

// The page's session, or the session of its frame in another process.
Result<devtools::Page> PageReading::sessionOf(const Context& ctx, std::string_view frameTarget) const {
  if (frameTarget.empty()) return page_.Under(ctx);
  for (const auto& frame : frames_.Sessions()) {
    if (frame.TargetID() == frameTarget) return frame.WithContext(ctx);
  }
  return fail("its frame is gone");
}

Result<std::string> PageReading::documentID(const Context& ctx) const {
  auto frameTree = TRY_WRAP(page_.Under(ctx).Call("Page.getFrameTree"), "getting frame tree");
  return devtools::stringField(devtools::field(devtools::field(frameTree, "frameTree"), "frame"), "loaderId");
}

Result<std::optional<PageReading::LocatedNode>> PageReading::findByIDRetry(const Context& ctx, std::string_view id) const {
  const auto giveUp = Clock::now() + kFindBudget;
  while (true) {
    TRY(ctx.Sleep(kFindInterval));
    if (Clock::now() > giveUp) return std::nullopt;
    auto node = TRY(findByID(ctx, id));
    if (node) return node;
  }
}

}  // namespace ovrin::browser
