/*
 * Queues a snapshot on the tab's worker and turns the captured page into text. The page settles
 * first, then the capture is filtered, cut to a section and matched, each stage working on the
 * previous one's output. A capture with nothing interactive may be replaced by one taken after a
 * reload.
 */
#include <fmt/format.h>

#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/filters/match_filter.h"
#include "tabwright/filters/section_filter.h"
#include "tabwright/snapshot/snapshot_capture.h"
#include "tabwright/browser/tab/tab.h"

namespace ovrin::browser {

Result<std::string> Tab::Snapshot(const Context& ctx, int mode, const snapshot::OutputFilter& filter) {
  // The int is range-checked before the cast below, both ends included, so the worker only sees a
  // mode between SnapshotDefault and SnapshotFull.
  if (mode < snapshot::SnapshotDefault || mode > snapshot::SnapshotFull) return fail(fmt::format("unknown snapshot mode {}", mode));
  return enqueue(ctx, [this, mode = static_cast<snapshot::SnapshotMode>(mode), filter](const Context& op_ctx) {
    return doSnapshot(op_ctx, mode, filter);
  });
}

Result<std::string> Tab::doSnapshot(const Context& ctx, snapshot::SnapshotMode mode, const snapshot::OutputFilter& filter) const {
  waitPageSettle(ctx);
  auto snapshot = TRY(snapshotWithIDs(ctx, mode, filter.IncludeElementIDs));
  auto section = TRY(filters::applySection(snapshot.Filtered(filter), filter.Section, filters::HeadingForm::snapshot));
  return filters::applyMatch(section, filter.Match);
}

// A page without anything to act on may not have built its accessibility
// tree yet; one reload rebuilds it. Never with include ids: a reload starts
// a new document, under which no earlier id exists.
Result<snapshot::PageSnapshot> Tab::snapshotWithIDs(const Context& ctx, snapshot::SnapshotMode mode,
                                          const std::vector<std::string>& includeIDs) const {
  auto snapshot = TRY(snapshot::captureSnapshot(page_under(ctx), target_id_, mode));
  if (includeIDs.empty() && !snapshot.hasInteractive()) snapshot = TRY(reloadAndCapture(ctx, mode));
  // Checked against the final capture; the first missing id fails the whole call, so no partial
  // snapshot is returned.
  if (auto missing = snapshot.missingIDs(includeIDs); !missing.empty()) return fail(ErrNoElement(missing.front()));
  return snapshot;
}

Result<snapshot::PageSnapshot> Tab::reloadAndCapture(const Context& ctx, snapshot::SnapshotMode mode) const {
  auto page = page_under(ctx);
  // A failed reload ends the snapshot, but a failed load wait is ignored and the capture still
  // goes ahead after settling.
  if (auto reloaded = page.Reload(); !reloaded) {
    return fail(Error::wrap("reloading to rebuild accessibility tree", std::move(reloaded).error()));
  }
  (void)page.WaitLoad();
  waitPageSettle(ctx);
  return snapshot::captureSnapshot(page_under(ctx), target_id_, mode);
}

}  // namespace ovrin::browser
