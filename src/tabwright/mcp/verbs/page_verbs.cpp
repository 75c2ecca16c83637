/*
 * Carries out the actions on a page as a whole: navigation, scrolling, waiting, evaluating script
 * and taking screenshots, besides closing the tab. Free functions run the work through Tab::Act,
 * or Tab::Read for a screenshot, and the request structs decode, validate and call them. Most
 * requests leave logging to runRecorded; close, eval and screenshot build their own log entry
 * because their outcome has another shape. The table at the end joins names, examples, schemas and
 * factories, while bindOpen makes an open request without going through it.
 */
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
  // The step count serves only the check and navigate does the moving, so the two must agree: -1
  // goes with NavigateBack and 1 with NavigateForward. The lambda keeps doing as a view without
  // copying it, which holds because both callers pass string literals.
  return tab.Act(ctx, name, Tab::DialogUse::Leaves,
                 [steps, doing, navigate](const Context& opCtx, const TabParts& parts) -> Result<std::string> {
                   // Has to come before DoNavigate: afterwards the tab would already be on the
                   // page that the check is there to keep it from.
                   TRY(parts.ownPages.RefuseHistoryStep(opCtx, steps));
                   return parts.pages.DoNavigate(opCtx, doing, navigate);
                 });
}

}  // namespace

Result<browser::ActionResult> back(const Context& ctx, Tab& tab) {
  return stepHistory(ctx, tab, "back", -1, "navigating back", &devtools::PageNavigation::NavigateBack);
}

Result<browser::ActionResult> forward(const Context& ctx, Tab& tab) {
  return stepHistory(ctx, tab, "forward", 1, "navigating forward", &devtools::PageNavigation::NavigateForward);
}

// Needs no RefuseHistoryStep, since a reload stays on the current history entry.
Result<browser::ActionResult> reload(const Context& ctx, Tab& tab) {
  return tab.Act(ctx, "reload", Tab::DialogUse::Leaves, [](const Context& opCtx, const TabParts& parts) {
    return parts.pages.DoNavigate(opCtx, "reloading page", &devtools::PageNavigation::Reload);
  });
}

Result<browser::ActionResult> wait(const Context& ctx, Tab& tab, std::string_view duration) {
  // Parsed here although WaitRequest::Validate has parsed the same text, because that check keeps
  // only a yes or no and this function needs the length. A direct caller also gets a proper error
  // this way.
  auto length = parseDuration(duration);
  if (!length) {
    // The message is built first, because the next line moves the error out of length and it must
    // not be read after that.
    auto message = fmt::format("invalid duration {}: {}", quote(duration), length.error().Message());
    return fail(Error::WithCause(std::move(message), std::move(length).error()));
  }
  return tab.Act(ctx, "wait", Tab::DialogUse::Refused,
                 [length = *length](const Context& opCtx, const TabParts& parts) {
                   return parts.pages.DoWait(opCtx, length);
                 });
}

Result<browser::ActionResult> scroll(const Context& ctx, Tab& tab, int pixels) {
  return tab.Act(ctx, "scroll", Tab::DialogUse::Refused, [pixels](const Context& opCtx, const TabParts& parts) {
    return parts.pages.DoScroll(opCtx, pixels);
  });
}

// Runs under the name "scroll", the same as the pixel version, so both appear as one action; up
// picks the direction.
Result<browser::ActionResult> scrollPage(const Context& ctx, Tab& tab, bool up) {
  return tab.Act(ctx, "scroll", Tab::DialogUse::Refused, [up](const Context& opCtx, const TabParts& parts) {
    return parts.pages.DoScrollPage(opCtx, up);
  });
}

// A demo does not bring the tab forward for an evaluation.
Result<browser::ActionResult> eval(const Context& ctx, Tab& tab, std::string_view expression) {
  return tab.Act(
      ctx, "eval", Tab::DialogUse::Refused,
      [expression = std::string(expression)](const Context& opCtx, const TabParts& parts) {
        return parts.pages.DoEval(opCtx, expression);
      },
      Tab::InDemo::LeftBehind);
}

Result<std::string> screenshot(const Context& ctx, Tab& tab, const browser::ScreenshotOpts& options) {
  // Takes two callbacks: the first captures the image, the second says what to give when a dialog
  // is open, here an error built from that dialog. The options are copied into the lambda, so it
  // does not refer to the caller's object.
  return tab.Read(
      ctx, [options](const Context& opCtx, const TabParts& parts) { return parts.pages.DoScreenshot(opCtx, options); },
      [](const browser::JSDialog& open) -> Result<std::string> { return fail(browser::ErrDialogOpen(open)); });
}

namespace {

constexpr std::string_view kOpenExample =
    R"({"reason": "open the pricing page", "action": "open", "url": "https://example.com/pricing"})";

constexpr SchemaField kOpenSchema[] = {
    {"url", FieldType::String, "open only. Required for open. The URL to navigate to"},
};

}  // namespace

std::vector<JSONField> OpenRequest::Fields() { return withHead(head, {textField("url", url)}); }

Status OpenRequest::Validate() const {
  TRY(requireReason(head));
  // Only presence is checked here, not whether the text is a well-formed URL.
  return require(!url.empty(), "\"open\" requires \"url\"", kOpenExample);
}

ActionOutcome OpenRequest::Run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return runRecorded(step, services, tab, head, url, tab.Open(step, url));
}

// Returns the concrete type, so the caller can read the url, which the factories in the table do
// not offer by name. Decoding has to precede Validate, which reads the members that decodeAction
// fills through Fields. If either fails, the unique_ptr frees the partly filled request.
Result<std::unique_ptr<OpenRequest>> bindOpen(const boost::json::value& action) {
  auto open = std::make_unique<OpenRequest>();
  TRY(decodeAction(action, open->Fields(), kOpenExample));
  TRY(open->Validate());
  return open;
}

namespace {

// A verb of no fields that steps the page: back, forward or reload.
template <Result<browser::ActionResult> (*Step)(const Context&, Tab&)>
struct PageStepRequest : TabAction {
  std::vector<JSONField> Fields() override { return withHead(head, {}); }
  Status Validate() const override { return requireReason(head); }
  ActionOutcome Run(const Context& ctx, const ActionServices& services, browser::Tab& tab) const override {
    // Step is a template argument, so the verbs that use this struct share one body and differ
    // only in the function named in the aliases below.
    return runRecorded(ctx, services, tab, head, "", Step(ctx, tab));
  }
};

using BackRequest = PageStepRequest<back>;
using ForwardRequest = PageStepRequest<forward>;
using ReloadRequest = PageStepRequest<reload>;

struct CloseRequest : TabAction {
  std::vector<JSONField> Fields() override { return withHead(head, {}); }
  Status Validate() const override { return requireReason(head); }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    // Asked before closing, because a closed tab can no longer tell its URL. A failure here does
    // not stop the close; it only leaves the log entry without a URL.
    auto info = tab.Info(step);
    auto closed = services.browser.CloseTab(step, tab.ID());
    std::optional<Error> error;
    if (!closed) error = closed.error();
    // Logged without the tab: it is gone, and its URL is the one before closing.
    services.LogRun(step, nullptr, head.reason,
                    Entry{.action = "close", .url = info ? info->url : "", .data = tab.ID(), .error = error});
    return {ActionResponse{}, std::move(error)};
  }
};

struct ScrollRequest : TabAction {
  std::int64_t pixels = 0;
  std::vector<JSONField> Fields() override { return withHead(head, {integerField("pixels", pixels)}); }
  Status Validate() const override { return requireReason(head); }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    // Zero stands for an omitted "pixels", since the member starts at 0, so an explicit 0 also
    // moves one viewport down. Any other value is a signed distance: 1200 is recorded as "1200px"
    // and scrolls down, -300 as "-300px" and scrolls up.
    if (pixels == 0) return runRecorded(step, services, tab, head, "down 1 viewport", scrollPage(step, tab, false));
    return runRecorded(step, services, tab, head, fmt::format("{}px", pixels),
                       scroll(step, tab, static_cast<int>(pixels)));
  }
};

constexpr SchemaField kScrollSchema[] = {
    {"pixels", FieldType::Integer,
     "scroll only. Optional. Signed distance; negative scrolls up; omit for one viewport down"},
};

constexpr std::string_view kWaitExample =
    R"({"reason": "let the results load", "action": "wait", "duration": "2s"})";

struct WaitRequest : TabAction {
  std::string duration;
  std::vector<JSONField> Fields() override { return withHead(head, {textField("duration", duration)}); }
  Status Validate() const override {
    TRY(requireReason(head));
    // Tested before the format, so that a missing duration is reported as missing and not as badly
    // written.
    TRY(require(!duration.empty(), "\"wait\" requires \"duration\"", kWaitExample));
    // The parsed value is dropped and the text kept, because Run records the duration as the agent
    // wrote it. Checking here rejects a bad duration before the action runs at all.
    return require(parseDuration(duration).has_value(), "\"duration\" must be like \"2s\" or \"500ms\"", kWaitExample);
  }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    return runRecorded(step, services, tab, head, duration, wait(step, tab, duration));
  }
};

constexpr SchemaField kWaitSchema[] = {
    {"duration", FieldType::String, "wait only. Required for wait. How long to sleep, e.g. \"2s\", \"500ms\""},
};

constexpr std::string_view kEvalExample =
    R"({"reason": "count the result links", "action": "eval", "js": "document.querySelectorAll('a').length"})";

struct EvalRequest : TabAction {
  std::string js;
  std::vector<JSONField> Fields() override { return withHead(head, {textField("js", js)}); }
  Status Validate() const override {
    TRY(requireReason(head));
    return require(!js.empty(), "\"eval\" requires \"js\"", kEvalExample);
  }
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    // Handled without runRecorded because the value itself has to reach the agent as the result
    // text. The failure is copied into error so that the log entry and the outcome can both carry
    // it.
    auto value = eval(step, tab, js);
    std::optional<Error> error;
    if (!value) error = value.error();
    services.LogRun(step, &tab, head.reason,
                    Entry{.action = "eval", .target = js, .data = entryData(tab.ID(), reportOf(value)), .error = error});
    std::string text;
    // With a desc of "12" and no report the text is "12"; with a report, the report follows on a
    // new line. After a failure value must not be dereferenced, so the text stays empty and the
    // error speaks alone.
    if (value) text = value->report.empty() ? value->desc : fmt::format("{}\n{}", value->desc, value->report);
    return {ActionResponse{.result = std::move(text)}, std::move(error)};
  }
};

constexpr SchemaField kEvalSchema[] = {
    {"js", FieldType::String,
     "eval only. Required for eval. JavaScript expression, not statements; wrap multi-statement code in an IIFE"},
};

constexpr std::string_view kScreenshotExample =
    R"({"reason": "save the chart for the user", "action": "screenshot", "path": "/Users/me/shots/chart.jpg"})";

// The extension is the last path element's part from its last dot; both
// slashes separate elements so Windows paths read the same.
std::string extensionOf(std::string_view path) {
  // For "C:\shots\a.b.JPG" the last element is "a.b.JPG" and the result ".jpg". For
  // "/shots.v2/chart" the last element is "chart", so the dot in the folder name does not count
  // and the result is empty.
  auto slash = path.find_last_of("/\\");
  auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  return asciiLower(last.substr(dot));
}

// The initial values mean that a field was left out: an empty path returns the image inline, an
// empty id captures no single element, and a maxHeight of 0 sets no cap of its own.
struct ScreenshotRequest : TabAction {
  std::string path;
  bool full = false;
  std::int64_t maxHeight = 0;
  std::string id;

  std::vector<JSONField> Fields() override {
    return withHead(head, {textField("path", path), booleanField("full", full), integerField("maxHeight", maxHeight),
                           textField("id", id)});
  }

  Status Validate() const override {
    TRY(requireReason(head));
    if (full && !id.empty()) {
      return fail(
          "\"full\" and \"id\" are mutually exclusive: \"full\" captures the whole page, \"id\" captures one element");
    }
    // Checked only when given, since "id" is optional here; requireElement would insist on one.
    if (!id.empty()) TRY(checkElementID("id", id, kScreenshotExample));
    // Comes before the rule on "full", so a negative height is reported as such even when "full"
    // is missing. Zero passes, as it means the field was not set.
    if (maxHeight < 0) return fail(fmt::format("\"maxHeight\" must be positive, got {}", maxHeight));
    if (maxHeight != 0 && !full) return fail("\"maxHeight\" only applies when \"full\" is true");
    if (!path.empty()) {
      auto ext = extensionOf(path);
      // Both spellings are compared in lower case only, because extensionOf has already lowered
      // the text; "chart.JPG" passes, while "chart.png" and a path without an extension are
      // refused.
      TRY(require(ext == ".jpg" || ext == ".jpeg", "\"path\" must end in .jpg or .jpeg", kScreenshotExample));
    }
    return {};
  }

  // Ends in one of three ways: the capture failed, the image goes back inline, or it is written to
  // a file. Each way logs the run once before returning, so a new exit needs its own log entry.
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override {
    auto image = screenshot(step, tab, {.full = full, .element = id, .maxHeight = static_cast<int>(maxHeight)});
    if (!image) {
      services.LogRun(step, &tab, head.reason, Entry{.action = "screenshot", .data = tab.ID(), .error = image.error()});
      return {ActionResponse{}, image.error()};
    }
    if (path.empty()) {
      services.LogRun(step, &tab, head.reason, Entry{.action = "screenshot", .target = "inline", .data = tab.ID()});
      return {ActionResponse{.target = "inline", .image = std::move(*image)}, std::nullopt};
    }
    // The path logged and returned is the one writeScreenshot reports, not the one requested. A
    // failed write is still logged and still returns that path, with the error beside it.
    auto written = writeScreenshot(path, *image, services.dataDir);
    // The entry takes a copy of written.error, so it must be made before the return moves the
    // error out.
    services.LogRun(step, &tab, head.reason,
                    Entry{.action = "screenshot", .target = written.path, .data = tab.ID(), .error = written.error});
    return {ActionResponse{.target = written.path}, std::move(written.error)};
  }
};

// "id" comes with the element verbs.
constexpr SchemaField kScreenshotSchema[] = {
    {"path", FieldType::String,
     "screenshot only. Optional. Save the JPEG here; must end .jpg or .jpeg; omit to return the image inline"},
    {"full", FieldType::Boolean,
     "screenshot only. Optional. Capture the whole scrollable page, capped at 12000px; mutually exclusive with id"},
    {"maxHeight", FieldType::Integer, "screenshot only. Optional. Raise the full-page height cap; only with full"},
};

// Examples written in place belong to verbs whose Validate quotes none; the named ones are shared
// with the error messages, so a change shows in both.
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
