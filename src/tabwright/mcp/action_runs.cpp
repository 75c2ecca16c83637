/*
 * Carries out bound requests: a request calls the tab or the browser, has services.logRun write
 * one audit entry, and returns a response slot beside an optional error. Verbs with a plain result
 * hand it to run_recorded; verbs on an element go through run_element_action, which first settles
 * what the target is called. Close, eval, screenshot and list build their own entries, since what
 * they log or answer differs. A failed action is logged too, with the same error in the entry and
 * in the outcome.
 */
#include <fmt/format.h>

#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/browser/tab/tab.h"
#include "tabwright/mcp/screenshot_file.h"
#include "tabwright/mcp/server.h"

namespace ovrin::mcp {

namespace {

using browser::ActionResult;
using logger::Entry;

// A failed result has no report, so the entry's data falls back to the bare tab id.
std::string reportOf(const Result<ActionResult>& result) { return result ? result->Report : ""; }

// Runs a page action and records it: the slot gets target and what the page
// did meanwhile, the entry the same target and the tab id.
ActionOutcome run_recorded(const Context& step, const ActionServices& services, browser::Tab& tab,
                           const ActionRequest& head, std::string target, const Result<ActionResult>& result) {
  std::optional<Error> error;
  if (!result) error = result.error();
  // The entry takes copies of target and error. The return below moves both away, so logging has
  // to come first.
  services.logRun(step, &tab, head.Reason,
                  Entry{.Action = head.Action, .Target = target, .Data = entryData(tab.ID(), reportOf(result)), .Error = error});
  return {ActionResponse{.Target = std::move(target), .Result = reportOf(result)}, std::move(error)};
}

// An element action records the element it acted on, or the one its error names.
ActionOutcome run_element_action(const Context& step, const ActionServices& services, browser::Tab& tab,
                                 const ActionRequest& head, const std::string& id, const Result<ActionResult>& result) {
  // On success the description can name the element; on failure there is none, and the error is
  // searched for a selector instead.
  auto target = targetOf(id, result ? result->Desc : "", result ? nullptr : &result.error());
  return run_recorded(step, services, tab, head, std::move(target), result);
}

}  // namespace

// With tab id t1 and report "page changed" this gives "t1; page changed"; with no report it gives
// "t1", without a separator.
std::string entryData(const std::string& tab_id, const std::string& report) {
  return report.empty() ? tab_id : fmt::format("{}; {}", tab_id, report);
}

// Picks the most telling name there is: the description, then the selector the error holds, then
// the id as the agent sent it. A description of "ok" names no element and counts as none.
std::string targetOf(const std::string& id, const std::string& desc, const Error* err) {
  if (!desc.empty() && desc != "ok") return desc;
  if (err != nullptr) {
    if (auto selector = browser::selectorOf(*err); !selector.empty()) return selector;
  }
  return id;
}

// The tab call is an argument, so it has finished, well or badly, before run_recorded starts. The
// entry therefore describes a completed action, and the same holds for the other verbs written
// this way.
ActionOutcome OpenRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_recorded(step, services, tab, head, URL, tab.Open(step, URL));
}

ActionOutcome CloseRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  // Read before CloseTab, because the page cannot be asked for its URL afterwards. If the lookup
  // fails, the tab is still closed and the URL is logged empty.
  auto info = tab.Info(step);
  auto closed = services.browser.CloseTab(step, tab.ID());
  std::optional<Error> error;
  if (!closed) error = closed.error();
  // Logged without the tab: it is gone, and its URL is the one before closing.
  services.logRun(step, nullptr, head.Reason,
                  Entry{.Action = "close", .URL = info ? info->URL : "", .Data = tab.ID(), .Error = error});
  return {ActionResponse{}, std::move(error)};
}

// History moves and reloads name no target, so entry and slot both carry an empty one.
ActionOutcome BackRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_recorded(step, services, tab, head, "", tab.Back(step));
}

ActionOutcome ForwardRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_recorded(step, services, tab, head, "", tab.Forward(step));
}

ActionOutcome ReloadRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_recorded(step, services, tab, head, "", tab.Reload(step));
}

ActionOutcome ClickRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_element_action(step, services, tab, head, ID, tab.Click(step, ID));
}

ActionOutcome HoverRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_element_action(step, services, tab, head, ID, tab.Hover(step, ID));
}

ActionOutcome TypeRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_element_action(step, services, tab, head, ID, tab.Type(step, ID, Text));
}

ActionOutcome SelectRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_element_action(step, services, tab, head, ID, tab.Select(step, ID, Option));
}

ActionOutcome UploadRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_element_action(step, services, tab, head, ID, tab.Upload(step, ID, Files));
}

ActionOutcome KeyRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_recorded(step, services, tab, head, Key, tab.Key(step, Key));
}

ActionOutcome ScrollRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  // Zero, whether sent or left at a zero default, does not mean "stay put": it scrolls by one
  // viewport. Other values go to Scroll and are logged with their unit, 300 as "300px".
  if (Pixels == 0) return run_recorded(step, services, tab, head, "down 1 viewport", tab.ScrollPage(step, false));
  return run_recorded(step, services, tab, head, fmt::format("{}px", Pixels),
                      tab.Scroll(step, static_cast<int>(Pixels)));
}

ActionOutcome WaitRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  return run_recorded(step, services, tab, head, Duration, tab.Wait(step, Duration));
}

// Does not use run_recorded because the slot has to carry the script's value, which run_recorded
// would drop. The log gets the script as target and the page's report, but not the value.
ActionOutcome EvalRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  auto value = tab.Eval(step, JS);
  std::optional<Error> error;
  if (!value) error = value.error();
  services.logRun(step, &tab, head.Reason,
                  Entry{.Action = "eval", .Target = JS, .Data = entryData(tab.ID(), reportOf(value)), .Error = error});
  std::string text;
  // The value comes first and the report, if any, on the next line: "42" with report "page
  // changed" reads "42\npage changed". A failed script leaves the text empty.
  if (value) text = value->Report.empty() ? value->Desc : fmt::format("{}\n{}", value->Desc, value->Report);
  return {ActionResponse{.Result = std::move(text)}, std::move(error)};
}

// Ends in one of three ways: no image, an image returned in the slot, or an image written to a
// file. Each way logs its own entry, since the target is known only once the way is.
ActionOutcome ScreenshotRequest::run(const Context& step, const ActionServices& services, browser::Tab& tab) const {
  auto image = tab.Screenshot(step, {.Full = Full, .Element = ID, .MaxHeight = static_cast<int>(MaxHeight)});
  if (!image) {
    services.logRun(step, &tab, head.Reason, Entry{.Action = "screenshot", .Data = tab.ID(), .Error = image.error()});
    return {ActionResponse{}, image.error()};
  }
  if (Path.empty()) {
    services.logRun(step, &tab, head.Reason, Entry{.Action = "screenshot", .Target = "inline", .Data = tab.ID()});
    // The image travels in the response itself, and "inline" stands where a path would.
    return {ActionResponse{.Target = "inline", .Image = std::move(*image)}, std::nullopt};
  }
  // A failed write still returns and logs the path next to the error. The target is the path
  // writeScreenshot reports, which need not be spelled like the requested one.
  auto written = writeScreenshot(Path, *image, services.dataDir);
  services.logRun(step, &tab, head.Reason,
                  Entry{.Action = "screenshot", .Target = written.path, .Data = tab.ID(), .Error = written.error});
  // The error is moved only here, after the entry has taken its copy.
  return {ActionResponse{.Target = written.path}, std::move(written.error)};
}

// Runs without a tab, so the entry carries neither URL nor tab id. When the roster cannot be read,
// the slot's list stays empty and the error tells that apart from a browser without tabs.
ActionOutcome ListRequest::run(const Context& step, const ActionServices& services) const {
  auto roster = services.browser.Tabs(step);
  std::optional<Error> error;
  ActionResponse slot;
  if (roster) {
    for (const auto& tab : *roster) slot.Tabs.push_back(TabEntry{.Tab = tab.Prefix, .Title = tab.Title, .URL = tab.URL});
  } else {
    error = roster.error();
  }
  services.logRun(step, nullptr, head.Reason, Entry{.Action = "list", .Error = error});
  return {std::move(slot), std::move(error)};
}

}  // namespace ovrin::mcp
