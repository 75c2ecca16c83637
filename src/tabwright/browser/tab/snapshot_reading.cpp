#include <fmt/format.h>

#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/filters/match_filter.h"
#include "tabwright/filters/section_filter.h"
#include "tabwright/snapshot/snapshot_capture.h"
#include "tabwright/browser/tab/page_reading.h"

namespace ovrin::browser {

Result<std::string> PageReading::doSnapshot(const Context& ctx, snapshot::SnapshotMode mode, const snapshot::OutputFilter& filter) const {
  waits_.waitPageSettle(ctx);
  auto snapshot = TRY(snapshotWithIDs(ctx, mode, filter.IncludeElementIDs));
  auto section = TRY(filters::applySection(snapshot.Filtered(filter), filter.Section, filters::HeadingForm::snapshot));
  return filters::applyMatch(section, filter.Match);
}

// A page without anything to act on may not have built its accessibility
// tree yet: it is read once more after the settle wait. Never reloaded: a
// reload would send a form's request again and lose what the page shows.
Result<snapshot::PageSnapshot> PageReading::snapshotWithIDs(const Context& ctx, snapshot::SnapshotMode mode,
                                          const std::vector<std::string>& includeIDs) const {
  auto mark = markBeforeCapture(ctx);
  auto snapshot = TRY(capture(ctx, mode));
  if (includeIDs.empty() && !snapshot.hasInteractive()) {
    waits_.waitPageSettle(ctx);
    mark = markBeforeCapture(ctx);
    snapshot = TRY(capture(ctx, mode));
  }
  rememberIDs(std::move(mark), snapshot.tree, snapshot.byID);
  if (auto missing = snapshot.missingIDs(includeIDs); !missing.empty()) return fail(ErrNoElement(missing.front()));
  return snapshot;
}

Result<snapshot::PageSnapshot> PageReading::capture(const Context& ctx, snapshot::SnapshotMode mode) const {
  auto frames = frames_.sessions();
  // Frame sessions are rebound to ctx in this local list, so their calls end with the operation
  // just as the page's do.
  for (auto& frame : frames) frame = frame.WithContext(ctx);
  return snapshot::captureSnapshot(page_.under(ctx), page_.targetID(), mode, frames);
}

}  // namespace ovrin::browser
