/*
 * Finds the live element behind an element id, for the actions to work on. A plain id is first
 * looked up among the ids of the last main-frame capture, which hold only while the page's
 * activity mark is unchanged; otherwise the accessibility tree is read again. A dotted id takes a
 * whole capture with its frames. An id not found is looked for again for a short while before it
 * is given up, and resolvePrepared adds one more attempt when preparing the element fails.
 */
#include <fmt/format.h>

#include "base/quote.h"
#include "devtools/json_fields.h"
#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/snapshot/element_identity.h"
#include "tabwright/snapshot/snapshot_capture.h"
#include "tabwright/browser/tab/page_reading.h"

namespace ovrin::browser {

namespace {

using namespace std::chrono_literals;

// The same bound as the settle wait: a page still rendering gets that long.
constexpr Clock::duration kFindBudget = 2s;
constexpr Clock::duration kFindInterval = 250ms;

}  // namespace

Result<Element> PageReading::resolveElement(const Context& ctx, std::string_view id) const {
  std::optional<LocatedNode> node;
  if (inFrame(id)) {
    node = TRY(findInFrames(ctx, id));
  } else {
    // One look at the page's activity: whether the ids captured last still
    // hold, and when not, the mark the capture that follows is taken after.
    auto mark = markBeforeCapture(ctx);
    // A remembered node that can no longer be turned into an element is no failure yet: the search
    // goes on with a fresh tree.
    if (auto known = capturedNode(mark, id)) {
      if (auto element = elementOf(ctx, {.node = std::move(*known)}, id)) return element;
    }
    node = TRY(findInMainFrame(ctx, id, std::move(mark)));
  }
  // Reached only when the look succeeded without finding the id; an error from the look itself has
  // already been returned.
  if (!node) node = TRY(findByIDRetry(ctx, id));
  if (!node) return fail(ErrNoElement(std::string(id)));
  return elementOf(ctx, *node, id);
}

Result<Element> PageReading::elementOf(const Context& ctx, const LocatedNode& located, std::string_view id) const {
  const auto& node = located.node;
  auto session = sessionOf(ctx, located.frameTarget);
  // A missing session is passed on as the element's error, so a vanished frame and a vanished node
  // end in the same message below.
  auto el = session ? session->ElementFromNode(node.backendDOMNodeId) : Result<devtools::Element>(fail(session.error()));
  if (!el) {
    auto message = fmt::format("element {} just left the page: {}", quote(id), el.error().message());
    return fail(Error::with_cause(std::move(message), std::move(el).error()));
  }
  return Element{.el = el->WithWaitPolicy(devtools::WaitPolicy::fail_immediately),
                 .Role = node.role,
                 .Name = node.name,
                 .ID = std::string(id)};
}

std::optional<devtools::ActivityMark> PageReading::markBeforeCapture(const Context& ctx) const {
  auto mark = devtools::activity_mark(page_.under(ctx));
  // Failing to get a mark is not an error; it only means that the ids are neither looked up from
  // memory nor remembered this time.
  if (!mark) return std::nullopt;
  return std::move(*mark);
}

void PageReading::rememberIDs(std::optional<devtools::ActivityMark> mark, const snapshot::AXTree& tree,
                              const snapshot::TextMap<snapshot::NodeIndex>& byID) const {
  // Dropped before the check, so that a capture without a mark does not leave older ids behind.
  captured_.reset();
  if (!mark) return;
  CapturedIDs captured{.mark = std::move(*mark), .nodes = {}};
  captured.nodes.reserve(byID.size());
  for (const auto& [id, index] : byID) {
    const auto& node = tree.nodes[index];
    // Only the three fields elementOf reads are kept, not the whole node.
    snapshot::AXNode kept;
    kept.role = node.role;
    kept.name = node.name;
    kept.backendDOMNodeId = node.backendDOMNodeId;
    captured.nodes.emplace(id, std::move(kept));
  }
  captured_ = std::move(captured);
}

// Frames' ids are not remembered: their documents change unseen.
std::optional<snapshot::AXNode> PageReading::capturedNode(const std::optional<devtools::ActivityMark>& now,
                                                          std::string_view id) const {
  if (!captured_ || !now) return std::nullopt;
  // The mark dates from before the capture, so a change during it also counts: marked at 7 and
  // changed to 8 while the tree was read, the next look sees 8 and rejects the ids. Counts compare
  // only within one watcher.
  if (now->watcher != captured_->mark.watcher || now->changes != captured_->mark.changes) return std::nullopt;
  auto found = captured_->nodes.find(id);
  if (found == captured_->nodes.end()) return std::nullopt;
  return found->second;
}

// The element returned is the one whose prepare succeeded last. As prepare may run twice, on two
// different elements, it must overwrite its results rather than add to them.
Result<Element> PageReading::resolvePrepared(const Context& ctx, std::string_view id,
                                     const std::function<Status(const Element&)>& prepare) const {
  auto element = TRY(resolveElement(ctx, id));
  auto first = prepare(element);
  if (first) return element;
  // With the context ended a second attempt could not run, so the first error stands.
  if (ctx.done()) return fail(std::move(first).error());
  // A second attempt cut short by the deadline says less than the first.
  auto cutShort = [&](const Error& err) { return ctx.done() && (is<DeadlineExceeded>(err) || is<Canceled>(err)); };
  // Resolved anew instead of reusing the element, because the page may have replaced the node
  // since; an id that is now gone is reported as such.
  auto again = resolveElement(ctx, id);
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
  // Nothing is remembered from this capture here, and the frame's target is returned with the node
  // because node ids are only valid in the session they came from.
  auto snapshot = TRY(capture(ctx, snapshot::SnapshotDefault));
  auto found = snapshot.resolveElementID(id);
  if (!found) return std::nullopt;
  return LocatedNode{.node = found->owner->tree.nodes[found->node], .frameTarget = found->owner->frameTarget};
}

// A plain id reads only the main frame's tree, the page's activity marked
// before.
Result<std::optional<PageReading::LocatedNode>> PageReading::findInMainFrame(
    const Context& ctx, std::string_view id, std::optional<devtools::ActivityMark> mark) const {
  auto nodes = TRY_WRAP(snapshot::fetchAXNodes(page_.under(ctx)), "getting accessibility tree");
  auto document = TRY(documentID(ctx));
  auto tree = snapshot::AXTree::from(nodes);
  auto identities = snapshot::computeIdentities(tree, document);
  // Has to come before the node is moved out of the tree below, since it copies from the same
  // nodes. It also runs when the id is not found, so the next lookup can use this capture.
  rememberIDs(std::move(mark), tree, identities.byID);
  auto found = identities.byID.find(id);
  if (found == identities.byID.end()) return std::nullopt;
  return LocatedNode{.node = std::move(tree.nodes[found->second])};
}

// The page's session, or the session of its frame in another process.
Result<devtools::Page> PageReading::sessionOf(const Context& ctx, std::string_view frameTarget) const {
  // An empty target stands for the page's own session, as for any node found in the main frame.
  if (frameTarget.empty()) return page_.under(ctx);
  for (const auto& frame : frames_.sessions()) {
    if (frame.target_id() == frameTarget) return frame.WithContext(ctx);
  }
  return fail("its frame is gone");
}

Result<std::string> PageReading::documentID(const Context& ctx) const {
  auto frameTree = TRY_WRAP(page_.under(ctx).Call("Page.getFrameTree"), "getting frame tree");
  // The browser gives a new loaderId when a navigation loads another document, which ties the
  // identities computed from it to the current one.
  return devtools::string_field(devtools::field(devtools::field(frameTree, "frameTree"), "frame"), "loaderId");
}

// Sleeps first, since the caller has just looked. With 250 ms between looks and the time each
// takes, at most eight fit in the 2 s.
Result<std::optional<PageReading::LocatedNode>> PageReading::findByIDRetry(const Context& ctx, std::string_view id) const {
  const auto give_up = Clock::now() + kFindBudget;
  while (true) {
    TRY(ctx.sleep(kFindInterval));
    // Checked between looks only: a look already under way is bounded by ctx, not by this budget.
    // Running out gives an empty result, while an ended ctx gives an error.
    if (Clock::now() > give_up) return std::nullopt;
    auto node = TRY(findByID(ctx, id));
    if (node) return node;
  }
}

}  // namespace ovrin::browser
