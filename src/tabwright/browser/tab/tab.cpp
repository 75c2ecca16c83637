#include "tabwright/browser/tab/tab.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "base/duration.h"
#include "base/quote.h"
#include "base/text.h"
#include "devtools/json_fields.h"
#include "devtools/page_navigation.h"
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

Result<ActionResult> Tab::act(const Context& ctx, std::string_view name, DialogUse use, ActionOp op) {
  if (settings_->current()->DemoMode && name != "activate") {
    op = [this, inner = std::move(op)](const Context& op_ctx) {
      (void)page_actions_.doActivate(op_ctx);
      return inner(op_ctx);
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
  auto text = op(watch.ctx());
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
  auto opened = act(ctx, "open", DialogUse::leaves,
                    [this, url = std::string(url)](const Context& op_ctx) { return page_actions_.doOpen(op_ctx, url); });
  // The load is the point of open, so it waits until the step's deadline.
  if (!opened && is<DeadlineExceeded>(opened.error())) {
    auto message = fmt::format("navigating to {}: the page did not finish loading within the step timeout", url);
    return fail(Error::with_cause(std::move(message), std::move(opened).error()));
  }
  return opened;
}

Result<ActionResult> Tab::Back(const Context& ctx) {
  return act(ctx, "back", DialogUse::leaves, [this](const Context& op_ctx) -> Result<std::string> {
    TRY(own_pages_.refuseHistoryStep(op_ctx, -1));
    return page_actions_.doNavigate(op_ctx, "navigating back", &devtools::PageNavigation::NavigateBack);
  });
}

Result<ActionResult> Tab::Forward(const Context& ctx) {
  return act(ctx, "forward", DialogUse::leaves, [this](const Context& op_ctx) -> Result<std::string> {
    TRY(own_pages_.refuseHistoryStep(op_ctx, 1));
    return page_actions_.doNavigate(op_ctx, "navigating forward", &devtools::PageNavigation::NavigateForward);
  });
}

Result<ActionResult> Tab::Reload(const Context& ctx) {
  return act(ctx, "reload", DialogUse::leaves, [this](const Context& op_ctx) {
    return page_actions_.doNavigate(op_ctx, "reloading page", &devtools::PageNavigation::Reload);
  });
}

Result<ActionResult> Tab::Activate(const Context& ctx) {
  return act(ctx, "activate", DialogUse::refused, [this](const Context& op_ctx) -> Result<std::string> {
    TRY(page_actions_.doActivate(op_ctx));
    return std::string("ok");
  });
}

Result<ActionResult> Tab::Wait(const Context& ctx, std::string_view duration) {
  auto length = parse_duration(duration);
  if (!length) {
    auto message = fmt::format("invalid duration {}: {}", quote(duration), length.error().message());
    return fail(Error::with_cause(std::move(message), std::move(length).error()));
  }
  return act(ctx, "wait", DialogUse::refused, [this, length = *length](const Context& op_ctx) { return page_actions_.doWait(op_ctx, length); });
}

Result<ActionResult> Tab::Scroll(const Context& ctx, int pixels) {
  return act(ctx, "scroll", DialogUse::refused, [this, pixels](const Context& op_ctx) { return page_actions_.doScroll(op_ctx, pixels); });
}

Result<ActionResult> Tab::ScrollPage(const Context& ctx, bool up) {
  return act(ctx, "scroll", DialogUse::refused, [this, up](const Context& op_ctx) { return page_actions_.doScrollPage(op_ctx, up); });
}

// Not an act: a demo does not bring the tab forward for an evaluation.
Result<ActionResult> Tab::Eval(const Context& ctx, std::string_view expression) {
  return enqueue(ctx, [this, expression = std::string(expression)](const Context& op_ctx) {
    return guardedAction(op_ctx, "eval", DialogUse::refused,
                         [&](const Context& eval_ctx) { return page_actions_.doEval(eval_ctx, expression); });
  });
}

Result<std::string> Tab::Screenshot(const Context& ctx, const ScreenshotOpts& options) {
  return enqueue(ctx, [this, options](const Context& op_ctx) {
    return guardedRead(
        op_ctx, [&](const Context& read_ctx) { return page_actions_.doScreenshot(read_ctx, options); },
        [](const JSDialog& open) -> Result<std::string> { return fail(ErrDialogOpen(open)); });
  });
}

// While a dialog waits, the page cannot be read: its description stands in.
Result<std::string> Tab::Snapshot(const Context& ctx, snapshot::SnapshotMode mode, const snapshot::OutputFilter& filter) {
  return enqueue(ctx, [this, mode, filter](const Context& op_ctx) {
    return guardedRead(
        op_ctx, [&](const Context& read_ctx) { return reading_.doSnapshot(read_ctx, mode, filter); },
        [](const JSDialog& open) -> Result<std::string> { return describeOpenDialog(open); });
  });
}

Result<std::string> Tab::Extract(const Context& ctx, bool html, const snapshot::OutputFilter& filter) {
  return enqueue(ctx, [this, html, filter](const Context& op_ctx) {
    return guardedRead(
        op_ctx, [&](const Context& read_ctx) { return reading_.doExtract(read_ctx, html, filter); },
        [](const JSDialog& open) -> Result<std::string> { return describeOpenDialog(open); });
  });
}

Result<ActionResult> Tab::Click(const Context& ctx, std::string_view id) {
  return act(ctx, "click", DialogUse::refused,
             [this, id = std::string(id)](const Context& op_ctx) { return element_actions_.doClick(op_ctx, id); });
}

Result<ActionResult> Tab::Hover(const Context& ctx, std::string_view id) {
  return act(ctx, "hover", DialogUse::refused,
             [this, id = std::string(id)](const Context& op_ctx) { return element_actions_.doHover(op_ctx, id); });
}

Result<ActionResult> Tab::Type(const Context& ctx, std::string_view id, std::string_view text) {
  return act(ctx, "type", DialogUse::refused, [this, id = std::string(id), text = std::string(text)](const Context& op_ctx) {
    return element_actions_.doType(op_ctx, id, text);
  });
}

Result<ActionResult> Tab::Select(const Context& ctx, std::string_view id, std::string_view option) {
  return act(ctx, "select", DialogUse::refused, [this, id = std::string(id), option = std::string(option)](const Context& op_ctx) {
    return element_actions_.doSelect(op_ctx, id, option);
  });
}

Result<ActionResult> Tab::Upload(const Context& ctx, std::string_view id, const std::vector<std::string>& paths) {
  TRY(refuseOwnFiles(*own_pages_.surface(), paths));
  return act(ctx, "upload", DialogUse::refused, [this, id = std::string(id), paths](const Context& op_ctx) {
    return element_actions_.doUpload(op_ctx, id, paths);
  });
}

namespace {

// Accept for Enter, dismiss for Escape; other keys do not answer a dialog.
std::optional<bool> dialogAnswerOf(std::string_view key) {
  if (ascii_lower(key) == "enter") return true;
  if (ascii_lower(key) == "escape") return false;
  return std::nullopt;
}

}  // namespace

Result<ActionResult> Tab::Key(const Context& ctx, std::string_view name) {
  const auto answer = dialogAnswerOf(name);
  const auto use = answer ? DialogUse::answers : DialogUse::refused;
  return act(ctx, "key", use, [this, name = std::string(name), answer](const Context& op_ctx) -> Result<std::string> {
    if (!answer || !dialogs_.open()) return element_actions_.doKey(op_ctx, name);
    TRY(waits_.afterInput(op_ctx, [&] { return dialogs_.answer(op_ctx, *answer); }, false));
    return std::string("ok");
  });
}

}  // namespace ovrin::browser
