#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "devtools/page_activity.h"
#include "tabwright/browser/tab/page_waits.h"
#include "tabwright/browser/tab/element.h"
#include "tabwright/browser/tab/frames.h"
#include "tabwright/browser/tab/tab_page.h"
#include "tabwright/snapshot/output_filter.h"
#include "tabwright/snapshot/page_snapshot.h"

namespace ovrin::browser {

// Reading a tab's page, on its worker: the snapshot text, the page as
// Markdown or HTML, and element ids back to live elements.
class PageReading {
 public:
  PageReading(const TabPage& page, const TabFrames& frames, const PageWaits& waits)
      : page_(page), frames_(frames), waits_(waits) {}

  // The snapshot text in a mode, narrowed by the filter.
  Result<std::string> DoSnapshot(const Context& ctx, snapshot::SnapshotMode mode,
                                 const snapshot::OutputFilter& filter) const;
  // The page's HTML (scoped by the filter's selectors when it has any), as
  // Markdown unless html is set.
  Result<std::string> DoExtract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) const;

  // The live element of an element id from a snapshot.
  Result<Element> ResolveElement(const Context& ctx, std::string_view id) const;
  // Resolves and runs prepare on the element; when that fails, resolves and
  // prepares once more, since the page may have re-rendered the element.
  Result<Element> ResolvePrepared(const Context& ctx, std::string_view id,
                                  const std::function<Status(const Element&)>& prepare) const;

 private:
  // Which HTML a reading takes: the page's own, or, for Markdown, what it
  // shows (shown_html.h), its targets to be resolved against baseURL.
  struct Markup {
    bool shown = false;
    std::string baseURL = {};
  };

  // The document's HTML, or what the filter's scopes select.
  Result<std::string> extractedHTML(const Context& ctx, const snapshot::OutputFilter& filter,
                                    const Markup& markup) const;
  // The snapshot with every include id checked.
  Result<snapshot::PageSnapshot> snapshotWithIDs(const Context& ctx, snapshot::SnapshotMode mode,
                                                 const std::vector<std::string>& includeIDs) const;
  Result<std::string> scopedHTML(const Context& ctx, const snapshot::OutputFilter& filter, const Markup& markup) const;
  Result<std::string> collectKeptHTML(const Context& ctx, const snapshot::PageSnapshot& owner, snapshot::NodeIndex node,
                                      const snapshot::NodeSet* excluded, const snapshot::NodeSet* split,
                                      const Markup& markup) const;
  // The main frame's loader id: element ids belong to one document.
  Result<std::string> documentID(const Context& ctx) const;
  // An element's node, and the frame in another process it lies in (its
  // target; empty in the page's process).
  struct LocatedNode {
    snapshot::AXNode node;
    std::string frameTarget = {};
  };
  // The node of an element id on the page now, or none.
  Result<std::optional<LocatedNode>> findByID(const Context& ctx, std::string_view id) const;
  static bool inFrame(std::string_view id);
  Result<std::optional<LocatedNode>> findInFrames(const Context& ctx, std::string_view id) const;
  Result<std::optional<LocatedNode>> findInMainFrame(const Context& ctx, std::string_view id,
                                                     std::optional<devtools::ActivityMark> mark) const;
  // findByID until the node shows up, for at most 2 seconds.
  Result<std::optional<LocatedNode>> findByIDRetry(const Context& ctx, std::string_view id) const;
  Result<devtools::Page> sessionOf(const Context& ctx, std::string_view frameTarget) const;
  // The whole page with its frames, those in other processes included.
  Result<snapshot::PageSnapshot> capture(const Context& ctx, snapshot::SnapshotMode mode) const;

  // The main document's element ids as last captured, with the page's
  // activity mark taken just before: while nothing in the document has
  // changed since, an id needs no new capture, which on a large page is
  // most of an action's time.
  struct CapturedIDs {
    devtools::ActivityMark mark;
    snapshot::TextMap<snapshot::AXNode> nodes;  // role, name and DOM node of each id
  };
  std::optional<devtools::ActivityMark> markBeforeCapture(const Context& ctx) const;
  void rememberIDs(std::optional<devtools::ActivityMark> mark, const snapshot::AXTree& tree,
                   const snapshot::TextMap<snapshot::NodeIndex>& byID) const;
  // The id's node as captured last, while the page's mark now says nothing
  // in the document changed since.
  std::optional<snapshot::AXNode> capturedNode(const std::optional<devtools::ActivityMark>& now,
                                               std::string_view id) const;
  Result<Element> elementOf(const Context& ctx, const LocatedNode& located, std::string_view id) const;

  const TabPage& page_;
  const TabFrames& frames_;
  const PageWaits& waits_;
  mutable std::optional<CapturedIDs> captured_;  // only touched on the tab's worker
};

}  // namespace ovrin::browser
