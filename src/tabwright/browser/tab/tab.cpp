/*
 * Runs one browser tab's operations by packing each into a closure that the tab's worker executes,
 * and hands back a Result. Actions go through Act, which wraps the operation in guardedAction;
 * that brackets it with a dialog watch and a mark for newly opened tabs, then joins what those and
 * the waits have to tell into one report. Snapshot and Extract go through Read, with a second
 * callback for when a dialog is open. CDP and Info bypass both paths, and Info enqueues on the
 * worker itself.
 */
#include "tabwright/browser/tab/tab.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "devtools/json_fields.h"
#include "tabwright/browser/url_check.h"

namespace ovrin::browser {

namespace json = boost::json;

// ownPages_ is built from page_, so page_ must stay declared before it in the class: members
// initialise in declaration order, whatever the order here.
Tab::Tab(std::string targetID, devtools::Page page, std::shared_ptr<const config::ConfigStore> settings,
         OwnPages::Source ownSurface)
    : page_(std::move(targetID), std::move(page)),
      settings_(std::move(settings)),
      ownPages_(page_, std::move(ownSurface)) {}

// An ID shorter than kTabIDLength is taken whole, since substr clamps its count.
std::string prefixOf(std::string_view targetID) { return asciiLower(targetID.substr(0, kTabIDLength)); }

std::string Tab::ID() const { return prefixOf(TargetID()); }

Result<ActionResult> Tab::Act(const Context& ctx, std::string_view name, DialogUse use, ActionOp op, InDemo demo) {
  // The setting is read when the action is requested, not when it runs. "activate" is exempt
  // because it would bring the tab forward twice.
  if (demo == InDemo::BroughtForward && settings_->Current()->demoMode && name != "activate") {
    op = [inner = std::move(op)](const Context& opCtx, const TabParts& parts) {
      (void)parts.pages.DoActivate(opCtx);
      return inner(opCtx, parts);
    };
  }
  return Enqueue(ctx, [this, name = std::string(name), use, op = std::move(op)](const Context& opCtx) {
    return guardedAction(opCtx, name, use, op);
  });
}

Result<ActionResult> Tab::guardedAction(const Context& opCtx, const std::string& name, DialogUse use,
                                        const ActionOp& op) {
  const auto watch = dialogs_.StartWatch(opCtx, use == DialogUse::Leaves);
  if (const auto& open = watch.OpenAtStart(); open && use != DialogUse::Answers) return fail(ErrDialogOpen(*open));
  // Marked before the operation runs, because only tabs announced after the mark are gathered.
  auto popups = popups_.GetMark(opCtx);
  // Runs under the watch's context rather than opCtx, so that a dialog can cut it short while
  // opCtx stays usable for the popup wait below.
  auto text = op(watch.Ctx(), parts_);
  auto waited = waits_.TakeReport();
  // Cut short by a dialog, the action itself took place; a failure of its
  // own stays one.
  if (!text && !(is<Canceled>(text.error()) && watch.Interrupted(opCtx))) return fail(std::move(text).error());
  // The tabs it opened are waited for under the action's own context: a
  // dialog in this tab does not hold them.
  auto opened = popups_.Report(opCtx, popups);
  auto report = dialogs_.TakeReport();
  // Empty parts add no blank line: with no dialog report, "A" from the waits and "B" from the
  // popups give "A\nB".
  for (const auto* more : {&waited, &opened}) {
    if (!more->empty()) report += (report.empty() ? "" : "\n") + *more;
  }
  return ActionResult{
      .action = name, .tabID = ID(), .desc = text ? std::move(*text) : "", .report = std::move(report), .snapshot = {}};
}

Result<std::string> Tab::CDP(const Context& ctx, std::string_view method, std::string_view params) {
  json::object decoded;
  if (!params.empty()) {
    boost::system::error_code ec;
    // Parsed before anything is queued, so bad input costs the worker nothing. Valid JSON such as
    // [1] sets no error code and is refused by the object check instead.
    auto value = json::parse(params, ec);
    if (ec || !value.is_object()) {
      auto why = ec ? ec.message() : std::string("not a JSON object");
      return fail(fmt::format("invalid params JSON: {}", why));
    }
    decoded = std::move(value.as_object());
  }
  return Enqueue(ctx, [this, method = std::string(method), decoded](const Context& opCtx) -> Result<std::string> {
    auto reply = TRY_WRAP(page_.Under(opCtx).Call(method, decoded), fmt::format("cdp {}", method));
    return json::serialize(reply);
  });
}

// Guarded as enqueue guards an operation, but the own-page checks before
// and after it share the one read of the target that the info is: nothing
// runs between them.
Result<TabInfo> Tab::Info(const Context& ctx) {
  auto info = TRY(worker_.Enqueue(ctx, [this](const Context& op_ctx) -> Result<TabInfo> {
    // Cleared first, so that a policy error taken after the read belongs to this read and not to
    // an earlier operation.
    interception_.ClearPolicyErr();
    auto target = page_.TargetInfo(op_ctx);
    auto blocked = interception_.TakePolicyErr();
    // Checked ahead of both errors, so an own page is refused as such even when the read failed;
    // the URL is then passed as empty.
    if (ownPages_.ShownAt(op_ctx, target ? devtools::stringField(*target, "url") : "")) {
      return fail(ErrOwnPageTab(ID()));
    }
    if (blocked) return fail(newConnError(std::move(*blocked)));
    if (!target) return fail(newConnError(Error::Wrap("getting page info", std::move(target).error())));
    return TabInfo{.prefix = ID(),
                   .title = devtools::stringField(*target, "title"),
                   .url = devtools::stringField(*target, "url"),
                   .attached = false};
  }));
  // Replaces the false set in the closure, once the worker has answered.
  info.attached = Live();
  return info;
}

Result<ActionResult> Tab::Open(const Context& ctx, std::string_view url) {
  TRY(checkURL(url));
  TRY(refuseOwnAddress(*ownPages_.Surface(), url));
  auto opened = Act(ctx, "open", DialogUse::Leaves, [url = std::string(url)](const Context& opCtx, const TabParts& parts) {
    return parts.pages.DoOpen(opCtx, url);
  });
  // The load is the point of open, so it waits until the step's deadline.
  if (!opened && is<DeadlineExceeded>(opened.error())) {
    // Only a deadline is reworded, with the original error kept as its cause; other failures pass
    // through unchanged.
    auto message = fmt::format("navigating to {}: the page did not finish loading within the step timeout", url);
    return fail(Error::WithCause(std::move(message), std::move(opened).error()));
  }
  return opened;
}

Result<ActionResult> Tab::Activate(const Context& ctx) {
  return Act(ctx, "activate", DialogUse::Refused, [](const Context& opCtx, const TabParts& parts) -> Result<std::string> {
    // Unlike the demo step in Act, a failure here fails the action.
    TRY(parts.pages.DoActivate(opCtx));
    return std::string("ok");
  });
}

// While a dialog waits, the page cannot be read: its description stands in.
Result<std::string> Tab::Snapshot(const Context& ctx, snapshot::SnapshotMode mode, const snapshot::OutputFilter& filter) {
  return Read(
      ctx, [mode, filter](const Context& opCtx, const TabParts& parts) { return parts.reading.DoSnapshot(opCtx, mode, filter); },
      [](const JSDialog& open) -> Result<std::string> { return describeOpenDialog(open); });
}

// With a dialog open this succeeds with the dialog's description, so a good result is not proof of
// page content, even when html is true.
Result<std::string> Tab::Extract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) {
  return Read(
      ctx, [html, filter](const Context& opCtx, const TabParts& parts) { return parts.reading.DoExtract(opCtx, html, filter); },
      [](const JSDialog& open) -> Result<std::string> { return describeOpenDialog(open); });
}

}  // namespace ovrin::browser
