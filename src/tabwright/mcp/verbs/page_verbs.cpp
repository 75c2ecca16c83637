#include "tabwright/mcp/verbs/page_verbs.h"

#include <fmt/format.h>

#include "base/duration.h"
#include "base/quote.h"
#include "base/text.h"
#include "devtools/page_navigation.h"
#include "tabwright/browser/browser.h"
#include "tabwright/browser/tab/tab.h"
#include "tabwright/mcp/screenshot_file.h"
#include "tabwright/mcp/validation.h"
#include "tabwright/mcp/verbs/checks.h"
#include "tabwright/mcp/verbs/recording.h"

namespace ovrin::mcp {

using browser::Tab;
using browser::TabParts;
using logger::Entry;

namespace {

// A step through the page's history, never onto one of Ovrin's own pages.
Result<browser::ActionResult> stepHistory(const Context& ctx, Tab& tab, std::string_view name, int steps,
                                          std::string_view doing,
                                          Status (devtools::PageNavigation::*navigate)() const) {
  return tab.act(ctx, name, Tab::DialogUse::leaves,
                 [steps, doing, navigate](const Context& op_ctx, const TabParts& parts) -> Result<std::string> {
                   TRY(parts.ownPages.refuseHistoryStep(op_ctx, steps));
                   return parts.pages.doNavigate(op_ctx, doing, navigate);
                 });
}

}  // namespace

Result<browser::ActionResult> back(const Context& ctx, Tab& tab) {
  return stepHistory(ctx, tab, "back", -1, "navigating back", &devtools::PageNavigation::NavigateBack);
}

Result<browser::ActionResult> forward(const Context& ctx, Tab& tab) {
  return stepHistory(ctx, tab, "forward", 1, "navigating forward", &devtools::PageNavigation::NavigateForward);
}

Result<browser::ActionResult> reload(const Context& ctx, Tab& tab) {
  return tab.act(ctx, "reload", Tab::DialogUse::leaves, [](const Context& op_ctx, const TabParts& parts) {
    return parts.pages.doNavigate(op_ctx, "reloading page", &devtools::PageNavigation::Reload);
  });
}

Result<browser::ActionResult> wait(const Context& ctx, Tab& tab, std::string_view duration) {
  auto length = parse_duration(duration);
  if (!length) {
    auto message = fmt::format("invalid duration {}: {}", quote(duration), length.error().message());
    return fail(Error::with_cause(std::move(message), std::move(length).error()));
  }
  return tab.act(ctx, "wait", Tab::DialogUse::refused,
                 [length = *length](const Context& op_ctx, const TabParts& parts) {
                   return parts.pages.doWait(op_ctx, length);
                 });
}

Result<browser::ActionResult> scroll(const Context& ctx, Tab& tab, int pixels) {
  return tab.act(ctx, "scroll", Tab::DialogUse::refused, [pixels](const Context& op_ctx, const TabParts& parts) {
    return parts.pages.doScroll(op_ctx, pixels);
  });
}

Result<browser::ActionResult> scrollPage(const Context& ctx, Tab& tab, bool up) {
  return tab.act(ctx, "scroll", Tab::DialogUse::refused, [up](const Context& op_ctx, const TabParts& parts) {
    return parts.pages.doScrollPage(op_ctx, up);
  });
}

// A demo does not bring the tab forward for an evaluation.
Result<browser::ActionResult> eval(const Context& ctx, Tab& tab, std::string_view expression) {
  return tab.act(
      ctx, "eval", Tab::DialogUse::refused,
      [expression = std::string(expression)](const Context& op_ctx, const TabParts& parts) {
        return parts.pages.doEval(op_ctx, expression);
      },
      Tab::InDemo::leftBehind);
}

Result<std::string> screenshot(const Context& ctx, Tab& tab, const browser::ScreenshotOpts& options) {
  return tab.read(
      ctx, [options](const Context& op_ctx, const TabParts& parts) { return parts.pages.doScreenshot(op_ctx, options); },
      [](const browser::JSDialog& open) -> Result<std::string> { return fail(browser::ErrDialogOpen(open)); });
}

namespace {

constexpr std::string_view kOpenExample =
    R"({"reason": "open the pricing page", "action": "open", "url": "https://example.com/pricing"})";

constexpr SchemaField kOpenSchema[] = {
    {"url", FieldType::string, "open only. Required for open. The URL to navigate to"},
};

}  // namespace

std::vector<JsonField> OpenRequest::fields() { return withHead(head, {textField("url", URL)}); }

Status OpenRequest::Validate() const {
  TRY(requireReason(head));
  return require(!URL.empty(), "\"open\" requires \"url\"", kOpenExample);
}

ActionOutcome OpenRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return runRecorded(step, services, tab, head, URL, tab.Open(step, URL));
}

Result<std::unique_ptr<OpenRequest>> bindOpen(const boost::json::value& action) {
  auto open = std::make_unique<OpenRequest>();
  TRY(decodeAction(action, open->fields(), kOpenExample));
  TRY(open->Validate());
  return open;
}

namespace {

// A verb of no fields that steps the page: back, forward or reload.
template <Result<browser::ActionResult> (*step)(const Context&, Tab&)>
struct PageStepRequest : TabAction {
  std::vector<JsonField> fields() override { return withHead(head, {}); }
  Status Validate() const override { return requireReason(head); }
  ActionOutcome run(const Context& ctx, const ActionServices& services, browser::Tab& tab) const override {
    return runRecorded(ctx, services, tab, head, "", step(ctx, tab));
  }
};

using BackRequest = PageStepRequest<back>;
using ForwardRequest = PageStepRequest<forward>;
using ReloadRequest = PageStepRequest<reload>;

struct CloseRequest : TabAction {
  std::vector<JsonField> fields() override { return withHead(head, {}); }
  Status Validate() const override { return requireReason(head); }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    auto info = tab.Info(step);
    auto closed = services.browser.CloseTab(step, tab.ID());
    std::optional<Error> error;
    if (!closed) error = closed.error();
    // Logged without the tab: it is gone, and its URL is the one before closing.
    services.logRun(step, nullptr, head.Reason,
                    Entry{.Action = "close", .URL = info ? info->URL : "", .Data = tab.ID(), .Error = error});
    return {ActionResponse{}, std::move(error)};
  }
};

struct ScrollRequest : TabAction {
  std::int64_t Pixels = 0;
  std::vector<JsonField> fields() override { return withHead(head, {integerField("pixels", Pixels)}); }
  Status Validate() const override { return requireReason(head); }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    if (Pixels == 0) return runRecorded(step, services, tab, head, "down 1 viewport", scrollPage(step, tab, false));
    return runRecorded(step, services, tab, head, fmt::format("{}px", Pixels),
                       scroll(step, tab, static_cast<int>(Pixels)));
  }
};

constexpr SchemaField kScrollSchema[] = {
    {"pixels", FieldType::integer,
     "scroll only. Optional. Signed distance; negative scrolls up; omit for one viewport down"},
};

constexpr std::string_view kWaitExample =
    R"({"reason": "let the results load", "action": "wait", "duration": "2s"})";

struct WaitRequest : TabAction {
  std::string Duration;
  std::vector<JsonField> fields() override { return withHead(head, {textField("duration", Duration)}); }
  Status Validate() const override {
    TRY(requireReason(head));
    TRY(require(!Duration.empty(), "\"wait\" requires \"duration\"", kWaitExample));
    return require(parse_duration(Duration).has_value(), "\"duration\" must be like \"2s\" or \"500ms\"", kWaitExample);
  }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runRecorded(step, services, tab, head, Duration, wait(step, tab, Duration));
  }
};

constexpr SchemaField kWaitSchema[] = {
    {"duration", FieldType::string, "wait only. Required for wait. How long to sleep, e.g. \"2s\", \"500ms\""},
};

constexpr std::string_view kEvalExample =
    R"({"reason": "count the result links", "action": "eval", "js": "document.querySelectorAll('a').length"})";

struct EvalRequest : TabAction {
  std::string JS;
  std::vector<JsonField> fields() override { return withHead(head, {textField("js", JS)}); }
  Status Validate() const override {
    TRY(requireReason(head));
    return require(!JS.empty(), "\"eval\" requires \"js\"", kEvalExample);
  }
  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    auto value = eval(step, tab, JS);
    std::optional<Error> error;
    if (!value) error = value.error();
    services.logRun(step, &tab, head.Reason,
                    Entry{.Action = "eval", .Target = JS, .Data = entryData(tab.ID(), reportOf(value)), .Error = error});
    std::string text;
    if (value) text = value->Report.empty() ? value->Desc : fmt::format("{}\n{}", value->Desc, value->Report);
    return {ActionResponse{.Result = std::move(text)}, std::move(error)};
  }
};

constexpr SchemaField kEvalSchema[] = {
    {"js", FieldType::string,
     "eval only. Required for eval. JavaScript expression, not statements; wrap multi-statement code in an IIFE"},
};

constexpr std::string_view kScreenshotExample =
    R"({"reason": "save the chart for the user", "action": "screenshot", "path": "/Users/me/shots/chart.jpg"})";

// The extension is the last path element's part from its last dot; both
// slashes separate elements so Windows paths read the same.
std::string extension_of(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  return ascii_lower(last.substr(dot));
}

struct ScreenshotRequest : TabAction {
  std::string Path;
  bool Full = false;
  std::int64_t MaxHeight = 0;
  std::string ID;

  std::vector<JsonField> fields() override {
    return withHead(head, {textField("path", Path), booleanField("full", Full), integerField("maxHeight", MaxHeight),
                           textField("id", ID)});
  }

  Status Validate() const override {
    TRY(requireReason(head));
    if (Full && !ID.empty()) {
      return fail(
          "\"full\" and \"id\" are mutually exclusive: \"full\" captures the whole page, \"id\" captures one element");
    }
    if (!ID.empty()) TRY(checkElementID("id", ID, kScreenshotExample));
    if (MaxHeight < 0) return fail(fmt::format("\"maxHeight\" must be positive, got {}", MaxHeight));
    if (MaxHeight != 0 && !Full) return fail("\"maxHeight\" only applies when \"full\" is true");
    if (!Path.empty()) {
      auto ext = extension_of(Path);
      TRY(require(ext == ".jpg" || ext == ".jpeg", "\"path\" must end in .jpg or .jpeg", kScreenshotExample));
    }
    return {};
  }

  ActionOutcome run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    auto image = screenshot(step, tab, {.Full = Full, .Element = ID, .MaxHeight = static_cast<int>(MaxHeight)});
    if (!image) {
      services.logRun(step, &tab, head.Reason, Entry{.Action = "screenshot", .Data = tab.ID(), .Error = image.error()});
      return {ActionResponse{}, image.error()};
    }
    if (Path.empty()) {
      services.logRun(step, &tab, head.Reason, Entry{.Action = "screenshot", .Target = "inline", .Data = tab.ID()});
      return {ActionResponse{.Target = "inline", .Image = std::move(*image)}, std::nullopt};
    }
    auto written = writeScreenshot(Path, *image, services.dataDir);
    services.logRun(step, &tab, head.Reason,
                    Entry{.Action = "screenshot", .Target = written.path, .Data = tab.ID(), .Error = written.error});
    return {ActionResponse{.Target = written.path}, std::move(written.error)};
  }
};

// "id" comes with the element verbs.
constexpr SchemaField kScreenshotSchema[] = {
    {"path", FieldType::string,
     "screenshot only. Optional. Save the JPEG here; must end .jpg or .jpeg; omit to return the image inline"},
    {"full", FieldType::boolean,
     "screenshot only. Optional. Capture the whole scrollable page, capped at 12000px; mutually exclusive with id"},
    {"maxHeight", FieldType::integer, "screenshot only. Optional. Raise the full-page height cap; only with full"},
};

constexpr TabVerbSpec kPageVerbs[] = {
    {"open", kOpenExample, kOpenSchema, makeAction<TabAction, OpenRequest>},
    {"close", R"({"reason": "done with the search results", "action": "close"})", {},
     makeAction<TabAction, CloseRequest>},
    {"back", R"({"reason": "return to the results list", "action": "back"})", {}, makeAction<TabAction, BackRequest>},
    {"forward", R"({"reason": "go forward to the article again", "action": "forward"})", {},
     makeAction<TabAction, ForwardRequest>},
    {"reload", R"({"reason": "refresh the stale listings", "action": "reload"})", {},
     makeAction<TabAction, ReloadRequest>},
    {"scroll", R"({"reason": "load more results", "action": "scroll", "pixels": 1200})", kScrollSchema,
     makeAction<TabAction, ScrollRequest>},
    {"wait", kWaitExample, kWaitSchema, makeAction<TabAction, WaitRequest>},
    {"eval", kEvalExample, kEvalSchema, makeAction<TabAction, EvalRequest>},
    {"screenshot", kScreenshotExample, kScreenshotSchema, makeAction<TabAction, ScreenshotRequest>},
};

}  // namespace

std::span<const TabVerbSpec> pageVerbs() { return kPageVerbs; }

}  // namespace ovrin::mcp
