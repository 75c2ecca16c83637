#include "tabwright/browser/tab/tab.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "devtools/json_fields.h"
#include "tabwright/browser/url_check.h"

namespace ovrin::browser {

namespace json = boost::json;

Tab::Tab(std::string target_id, devtools::Page page, std::shared_ptr<const config::ConfigStore> settings,
         OwnPages::Source own_surface)
    : page_(std::move(target_id), std::move(page)),
      settings_(std::move(settings)),
      own_pages_(page_, std::move(own_surface)) {}

std::string prefixOf(std::string_view target_id) { return ascii_lower(target_id.substr(0, kTabIDLength)); }

std::string Tab::ID() const { return prefixOf(targetID()); }

Result<ActionResult> Tab::act(const Context& ctx, std::string_view name, DialogUse use, ActionOp op, InDemo demo) {
  if (demo == InDemo::broughtForward && settings_->current()->DemoMode && name != "activate") {
    op = [inner = std::move(op)](const Context& op_ctx, const TabParts& parts) {
      (void)parts.pages.doActivate(op_ctx);
      return inner(op_ctx, parts);
    };
  }
  return enqueue(ctx, [this, name = std::string(name), use, op = std::move(op)](const Context& op_ctx) {
    return guardedAction(op_ctx, name, use, op);
  });
}

Result<ActionResult> Tab::guardedAction(const Context& op_ctx, const std::string& name, DialogUse use,
                                        const ActionOp& op) {
  const auto watch = dialogs_.watch(op_ctx, use == DialogUse::leaves);
  if (const auto& open = watch.openAtStart(); open && use != DialogUse::answers) return fail(ErrDialogOpen(*open));
  auto popups = popups_.mark(op_ctx);
  auto text = op(watch.ctx(), parts_);
  auto waited = waits_.takeReport();
  // Cut short by a dialog, the action itself took place; a failure of its
  // own stays one.
  if (!text && !(is<Canceled>(text.error()) && watch.interrupted(op_ctx))) return fail(std::move(text).error());
  // The tabs it opened are waited for under the action's own context: a
  // dialog in this tab does not hold them.
  auto opened = popups_.report(op_ctx, popups);
  auto report = dialogs_.takeReport();
  for (const auto* more : {&waited, &opened}) {
    if (!more->empty()) report += (report.empty() ? "" : "\n") + *more;
  }
  return ActionResult{
      .Action = name, .TabID = ID(), .Desc = text ? std::move(*text) : "", .Report = std::move(report), .Snapshot = {}};
}

Result<std::string> Tab::CDP(const Context& ctx, std::string_view method, std::string_view params) {
  json::object decoded;
  if (!params.empty()) {
    boost::system::error_code ec;
    auto value = json::parse(params, ec);
    if (ec || !value.is_object()) {
      auto why = ec ? ec.message() : std::string("not a JSON object");
      return fail(fmt::format("invalid params JSON: {}", why));
    }
    decoded = std::move(value.as_object());
  }
  return enqueue(ctx, [this, method = std::string(method), decoded](const Context& op_ctx) -> Result<std::string> {
    auto reply = TRY_WRAP(page_.under(op_ctx).Call(method, decoded), fmt::format("cdp {}", method));
    return json::serialize(reply);
  });
}

// Guarded as enqueue guards an operation, but the own-page checks before
// and after it share the one read of the target that the info is: nothing
// runs between them.
Result<TabInfo> Tab::Info(const Context& ctx) {
  auto info = TRY(worker_.enqueue(ctx, [this](const Context& op_ctx) -> Result<TabInfo> {
    interception_.clearPolicyErr();
    auto target = page_.TargetInfo(op_ctx);
    auto blocked = interception_.takePolicyErr();
    if (own_pages_.shownAt(op_ctx, target ? devtools::string_field(*target, "url") : "")) {
      return fail(ErrOwnPageTab(ID()));
    }
    if (blocked) return fail(newConnError(std::move(*blocked)));
    if (!target) return fail(newConnError(Error::wrap("getting page info", std::move(target).error())));
    return TabInfo{.Prefix = ID(),
                   .Title = devtools::string_field(*target, "title"),
                   .URL = devtools::string_field(*target, "url"),
                   .Attached = false};
  }));
  info.Attached = live();
  return info;
}

Result<ActionResult> Tab::Open(const Context& ctx, std::string_view url) {
  TRY(checkURL(url));
  TRY(refuseOwnAddress(*own_pages_.surface(), url));
  auto opened = act(ctx, "open", DialogUse::leaves, [url = std::string(url)](const Context& op_ctx, const TabParts& parts) {
    return parts.pages.doOpen(op_ctx, url);
  });
  // The load is the point of open, so it waits until the step's deadline.
  if (!opened && is<DeadlineExceeded>(opened.error())) {
    auto message = fmt::format("navigating to {}: the page did not finish loading within the step timeout", url);
    return fail(Error::with_cause(std::move(message), std::move(opened).error()));
  }
  return opened;
}

Result<ActionResult> Tab::Activate(const Context& ctx) {
  return act(ctx, "activate", DialogUse::refused, [](const Context& op_ctx, const TabParts& parts) -> Result<std::string> {
    TRY(parts.pages.doActivate(op_ctx));
    return std::string("ok");
  });
}

// While a dialog waits, the page cannot be read: its description stands in.
Result<std::string> Tab::Snapshot(const Context& ctx, snapshot::SnapshotMode mode, const snapshot::OutputFilter& filter) {
  return read(
      ctx, [mode, filter](const Context& op_ctx, const TabParts& parts) { return parts.reading.doSnapshot(op_ctx, mode, filter); },
      [](const JSDialog& open) -> Result<std::string> { return describeOpenDialog(open); });
}

Result<std::string> Tab::Extract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) {
  return read(
      ctx, [html, filter](const Context& op_ctx, const TabParts& parts) { return parts.reading.doExtract(op_ctx, html, filter); },
      [](const JSDialog& open) -> Result<std::string> { return describeOpenDialog(open); });
}

}  // namespace ovrin::browser
