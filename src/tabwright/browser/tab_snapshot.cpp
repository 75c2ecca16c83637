/*
 * Produces the text of a page snapshot: capture, filtering, cutting to a section, then matching.
 * Snapshot() checks the request on the caller's thread and queues the rest on the tab's worker, so
 * it never overlaps another queued operation. Reading can change the page, because a capture with
 * nothing interactive triggers a reload.
 */
#include <fmt/format.h>

#include "tabwright/browser/element_errors.h"
#include "tabwright/browser/match_filter.h"
#include "tabwright/browser/section_filter.h"
#include "tabwright/browser/snapshot_capture.h"
#include "tabwright/browser/tab.h"

namespace ovrin::browser {

Result<std::string> Tab::Snapshot(const Context& ctx, int mode, const OutputFilter& filter) {
  if (mode < SnapshotDefault || mode > SnapshotFull) return fail(fmt::format("unknown snapshot mode {}", mode));
  // filter is captured by value: a caller that gives up returns while the operation may still be
  // running.
  return enqueue(ctx, [this, mode = static_cast<SnapshotMode>(mode), filter](const Context& op_ctx) {
    return doSnapshot(op_ctx, mode, filter);
  });
}

Result<std::string> Tab::doSnapshot(const Context& ctx, SnapshotMode mode, const OutputFilter& filter) const {
  waitPageSettle(ctx);
  // Element ids are checked against the whole capture, before any filter can remove them. The
  // match runs last and sees only the chosen section.
  auto snapshot = TRY(snapshotWithIDs(ctx, mode, filter.IncludeElementIDs));
  auto section = TRY(applySection(snapshot.Filtered(filter), filter.Section, HeadingForm::snapshot));
  return applyMatch(section, filter.Match);
}

// A page without anything to act on may not have built its accessibility
// tree yet; one reload rebuilds it. Never with include ids: a reload starts
// a new document, under which no earlier id exists.
Result<PageSnapshot> Tab::snapshotWithIDs(const Context& ctx, SnapshotMode mode,
                                          const std::vector<std::string>& includeIDs) const {
  auto snapshot = TRY(captureSnapshot(page_under(ctx), target_id_, mode));
  // Done at most once: if the second capture has nothing interactive either, it is returned as it
  // is.
  if (includeIDs.empty() && !snapshot.hasInteractive()) snapshot = TRY(reloadAndCapture(ctx, mode));
  if (auto missing = snapshot.missingIDs(includeIDs); !missing.empty()) return fail(ErrNoElement(missing.front()));
  return snapshot;
}

Result<PageSnapshot> Tab::reloadAndCapture(const Context& ctx, SnapshotMode mode) const {
  auto page = page_under(ctx);
  if (auto reloaded = page.Reload(); !reloaded) {
    return fail(Error::wrap("reloading to rebuild accessibility tree", std::move(reloaded).error()));
  }
  (void)page.WaitLoad();
  // A failed load wait is ignored, so after a successful reload the capture is tried on whatever
  // the page holds once it settles.
  waitPageSettle(ctx);
  return captureSnapshot(page_under(ctx), target_id_, mode);
}

}  // namespace ovrin::browser
