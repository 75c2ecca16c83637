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
  auto node = TRY(findByID(ctx, id));
  if (!node) node = TRY(findByIDRetry(ctx, id));
  if (!node) return fail(ErrNoElement(std::string(id)));
  auto el = page_.under(ctx).ElementFromNode(node->backendDOMNodeId);
  if (!el) {
    auto message = fmt::format("element {} just left the page: {}", quote(id), el.error().message());
    return fail(Error::with_cause(std::move(message), std::move(el).error()));
  }
  return Element{
      .el = el->WithWaitPolicy(devtools::WaitPolicy::fail_immediately),
                 .Role = node->role,
                 .Name = node->name,
                 .ID = std::string(id)};
}

Result<Element> PageReading::resolvePrepared(const Context& ctx, std::string_view id,
                                     const std::function<Status(const Element&)>& prepare) const {
  auto element = TRY(resolveElement(ctx, id));
  auto prepared = prepare(element);
  if (prepared) return element;
  if (ctx.done()) return fail(std::move(prepared).error());
  element = TRY(resolveElement(ctx, id));
  prepared = prepare(element);
  if (!prepared) return fail(std::move(prepared).error());
  return element;
}

// A plain id reads only the main frame's tree; a dotted one needs the
// frames, so a whole capture.
Result<std::optional<snapshot::AXNode>> PageReading::findByID(const Context& ctx, std::string_view id) const {
  if (id.find('.') != std::string_view::npos) {
    auto snapshot = TRY(snapshot::captureSnapshot(page_.under(ctx), page_.targetID(), snapshot::SnapshotDefault));
    auto found = snapshot.resolveElementID(id);
    if (!found) return std::nullopt;
    return found->owner->tree.nodes[found->node];
  }
  auto nodes = TRY_WRAP(snapshot::fetchAXNodes(page_.under(ctx)), "getting accessibility tree");
  auto document = TRY(documentID(ctx));
  auto tree = snapshot::AXTree::from(nodes);
  auto identities = snapshot::computeIdentities(tree, document);
  auto found = identities.byID.find(id);
  if (found == identities.byID.end()) return std::nullopt;
  return std::move(tree.nodes[found->second]);
}

Result<std::string> PageReading::documentID(const Context& ctx) const {
  auto frameTree = TRY_WRAP(page_.under(ctx).Call("Page.getFrameTree"), "getting frame tree");
  return devtools::string_field(devtools::field(devtools::field(frameTree, "frameTree"), "frame"), "loaderId");
}

Result<std::optional<snapshot::AXNode>> PageReading::findByIDRetry(const Context& ctx, std::string_view id) const {
  const auto give_up = Clock::now() + kFindBudget;
  while (true) {
    TRY(ctx.sleep(kFindInterval));
    if (Clock::now() > give_up) return std::nullopt;
    auto node = TRY(findByID(ctx, id));
    if (node) return node;
  }
}

}  // namespace ovrin::browser
