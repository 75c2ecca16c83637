/*
 * Runs a bound call in two phases: the tab groups first, side by side as worker slots allow, then
 * the browser actions one after another. Actions, tab lookups and page reads run as steps with
 * their own deadline inside the call's. An ordinary failure is recorded in the answer and the work
 * goes on, while one that fatalError picks out travels up as a failed status and ends the call
 * without an answer. Each group writes only to its own result and status entry, so groups need no
 * lock between them and answers keep the request's order.
 */
#include "tabwright/mcp/call_runner.h"

#include <fmt/format.h>

#include "base/task_group.h"
#include "tabwright/browser/browser.h"
#include "tabwright/browser/connection_errors.h"
#include "tabwright/browser/tab/dialogs.h"
#include "tabwright/browser/tab/tab.h"
#include "tabwright/mcp/worker_slots.h"
#include "tabwright/mcp/verbs/page_verbs.h"
#include "tabwright/mcp/verbs/recording.h"

namespace ovrin::mcp {

namespace {

constexpr std::string_view kSkipped = "skipped";
constexpr std::string_view kSkippedAfterFailedOpen = "skipped: the tab failed to open";
constexpr Clock::duration kAnswerGrace = std::chrono::seconds(2);

// Gives each action that never ran a slot of its own, so the results still match the group's
// actions one for one.
void skipAll(const BoundGroup& group, std::string_view why, TabResponse& out) {
  for (const auto& action : group.actions) {
    out.results.push_back(ActionResponse{.action = action->Name(), .error = std::string(why)});
  }
}

// An error that names an open dialog quotes the page: it is fenced like
// page text.
void setError(ActionResponse& slot, const Error& err) {
  slot.error = err.Message();
  slot.errorHasPageText = is<browser::DialogOpen>(err);
}

}  // namespace

std::optional<Error> CallRunner::fatalError(const Context& callCtx, const Error& err) const {
  // The test is on the call's context, not the step's: a step that merely used up its own time
  // leaves the call alive and goes on to the next check.
  if (is<browser::ConnectionError>(err) || callCtx.Done()) return err;
  // The browser is probed only after a timeout, so other failures cost no extra round trip.
  if (is<DeadlineExceeded>(err) && !browserAnswers(callCtx)) return browser::ErrChromeUnreachable(err);
  return std::nullopt;
}

// A step that outlived its deadline may have waited on the page; a browser
// that also leaves a command of its own unanswered for the grace is frozen.
bool CallRunner::browserAnswers(const Context& callCtx) const {
  auto probe = withTimeout(callCtx, kAnswerGrace);
  auto version = services_.browser.Version(probe.ctx);
  // An error reply still proves that the browser is answering. Only a probe that itself runs out
  // of time counts as silence.
  return version || !is<DeadlineExceeded>(version.error());
}

// A setting of 0 or below counts as one worker.
std::int64_t CallRunner::maxWorkers() const { return std::max<std::int64_t>(settings_.Current()->maxWorkers, 1); }

CancelableContext CallRunner::stepContext(const Context& ctx) const {
  auto timeout = settings_.Current()->timeout;
  // A zero or negative timeout would have each step expired from the start, so the default takes
  // its place.
  if (timeout <= std::chrono::nanoseconds::zero()) timeout = config::kDefaultTimeout;
  return withTimeout(ctx, std::chrono::duration_cast<Clock::duration>(timeout));
}

Result<ToolResponse> CallRunner::Run(const Context& ctx, const BoundCall& bound) {
  ToolResponse answer;
  // A fatal error in any group returns here, before the first browser action has run.
  answer.tabs = TRY(runGroups(ctx, bound.tabs));
  for (const auto& action : bound.browser) {
    auto outcome = inStep(ctx, [&](const Context& step) { return action->Run(step, services_); });
    outcome.response.action = action->Name();
    if (outcome.error) {
      if (auto fatal = fatalError(ctx, *outcome.error)) return fail(std::move(*fatal));
      setError(outcome.response, *outcome.error);
    }
    answer.browser.push_back(std::move(outcome.response));
  }
  return answer;
}

Result<std::vector<TabResponse>> CallRunner::runGroups(const Context& ctx, const std::vector<BoundGroup>& groups) {
  // Both vectors get their full size before any task starts, so no element moves while a group is
  // writing to its own.
  std::vector<TabResponse> results(groups.size());
  std::vector<Status> errors(groups.size());
  if (groups.empty()) return results;
  WorkerSlots slots(maxWorkers());
  const auto runOne = [&](std::size_t i) {
    // A group that gets no slot records why and leaves without GiveBack, which must pair only with
    // a successful Take.
    if (auto taken = slots.Take(ctx); !taken) {
      errors[i] = std::move(taken);
      return;
    }
    errors[i] = runGroup(ctx, groups[i], results[i]);
    slots.GiveBack();
  };
  if (groups.size() == 1) {
    // Nothing runs beside it: it needs no thread of its own.
    runOne(0);
  } else {
    TaskGroup tasks;
    // The index is captured by value because the loop goes on changing its own; the rest is shared
    // by reference and outlives this block.
    for (std::size_t i = 0; i < groups.size(); ++i) tasks.Spawn([&, i] { runOne(i); });
  }
  // The first failure in request order is returned, not the earliest in time: if groups 0 and 2
  // both fail, group 0's error is the one reported.
  for (auto& error : errors) {
    if (!error) return fail(std::move(error).error());
  }
  return results;
}

Status CallRunner::runGroup(const Context& ctx, const BoundGroup& group, TabResponse& out) {
  if (const auto* fresh = std::get_if<NewTab>(&group.tab)) return runNewGroup(ctx, *fresh->open, group, out);
  const auto& id = std::get<ExistingTab>(group.tab).id;
  out.tab = id;
  auto tab = inStep(ctx, [&](const Context& step) { return services_.browser.Tab(step, id); });
  if (!tab) {
    // A tab that can't be reached is this group's failure alone. Unless the error is fatal, the
    // status stays good and the other groups keep their results.
    if (auto fatal = fatalError(ctx, tab.error())) return fail(std::move(*fatal));
    out.error = tab.error().Message();
    skipAll(group, kSkipped, out);
    return {};
  }
  TRY(runActions(ctx, group, **tab, out));
  return produceOutput(ctx, group, **tab, out);
}

// The open creates the tab the rest run on.
Status CallRunner::runNewGroup(const Context& ctx, const OpenRequest& open, const BoundGroup& group, TabResponse& out) {
  out.tab = "new";
  auto opened = inStep(ctx, [&](const Context& step) {
    auto result = services_.browser.OpenTab(step, open.url);
    logger::Entry entry{.action = "open", .target = open.url};
    if (result) entry.data = entryData(result->first->ID(), result->second.report);
    if (!result) entry.error = result.error();
    // The open is logged whether it worked or not, with a null tab on failure, and inside the
    // step, so logging shares the step's deadline.
    services_.LogRun(step, result ? result->first.get() : nullptr, open.head.reason, std::move(entry));
    return result;
  });
  ActionResponse slot{.action = "open", .target = open.url};
  if (!opened) {
    if (auto fatal = fatalError(ctx, opened.error())) return fail(std::move(*fatal));
    slot.error = opened.error().Message();
    out.results.push_back(std::move(slot));
    skipAll(group, kSkippedAfterFailedOpen, out);
    return {};
  }
  auto tab = opened->first;
  // The real id replaces "new", so the answer tells the caller how to address this tab in a later
  // call.
  out.tab = tab->ID();
  slot.result = opened->second.report;
  out.results.push_back(std::move(slot));
  TRY(runActions(ctx, group, *tab, out));
  return produceOutput(ctx, group, *tab, out);
}

Status CallRunner::runActions(const Context& ctx, const BoundGroup& group, browser::Tab& tab, TabResponse& out) {
  // An ordinary failure doesn't stop the loop: if the second of three actions fails, the third
  // still runs and three slots are returned.
  for (const auto& action : group.actions) {
    auto outcome = inStep(ctx, [&](const Context& step) { return action->Run(step, services_, tab); });
    outcome.response.action = action->Name();
    if (outcome.error) {
      if (auto fatal = fatalError(ctx, *outcome.error)) return fail(std::move(*fatal));
      setError(outcome.response, *outcome.error);
    }
    out.results.push_back(std::move(outcome.response));
  }
  return {};
}

Status CallRunner::produceOutput(const Context& ctx, const BoundGroup& group, browser::Tab& tab, TabResponse& out) {
  // With no output asked for, the title and URL are not read either and stay unset.
  if (group.output == OutputKind::None) return {};
  auto text = inStep(ctx, [&](const Context& step) { return pageOutput(step, group, tab); });
  if (!text) {
    if (auto fatal = fatalError(ctx, text.error())) return fail(std::move(*fatal));
    out.error = fmt::format("{} output failed: {}", outputName(group.output), text.error().Message());
  } else {
    out.output = std::move(*text);
  }
  // Read even when the output failed, so the answer can still say which page it was. A failure
  // here is dropped and just leaves both fields unset.
  if (auto info = inStep(ctx, [&](const Context& step) { return tab.Info(step); })) {
    out.title = info->title;
    out.url = info->url;
  }
  return {};
}

Result<std::string> CallRunner::pageOutput(const Context& ctx, const BoundGroup& group, browser::Tab& tab) {
  snapshot::OutputFilter filter{.includeElementIDs = group.includeElementIDs,
                               .includeAXScope = group.includeAXScope,
                               .excludeAXScope = group.excludeAXScope,
                               .match = group.match,
                               .section = group.section};
  if (group.output == OutputKind::Snapshot) return tab.Snapshot(ctx, snapshot::SnapshotDefault, filter);
  // Only HTML and Markdown get this far, so the flag is true for HTML and false for Markdown.
  return tab.Extract(ctx, group.output == OutputKind::HTML, filter);
}

}  // namespace ovrin::mcp
