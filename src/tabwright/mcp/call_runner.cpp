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

void skip_all(const BoundGroup& group, std::string_view why, TabResponse& out) {
  for (const auto& action : group.Actions) {
    out.Results.push_back(ActionResponse{.Action = action->name(), .Error = std::string(why)});
  }
}

// An error that names an open dialog quotes the page: it is fenced like
// page text.
void setError(ActionResponse& slot, const Error& err) {
  slot.Error = err.message();
  slot.ErrorHasPageText = is<browser::DialogOpen>(err);
}

}  // namespace

std::optional<Error> CallRunner::fatalError(const Context& call_ctx, const Error& err) const {
  if (is<browser::ConnectionError>(err) || call_ctx.done()) return err;
  if (is<DeadlineExceeded>(err) && !browserAnswers(call_ctx)) return browser::ErrChromeUnreachable(err);
  return std::nullopt;
}

// A step that outlived its deadline may have waited on the page; a browser
// that also leaves a command of its own unanswered for the grace is frozen.
bool CallRunner::browserAnswers(const Context& call_ctx) const {
  auto probe = with_timeout(call_ctx, kAnswerGrace);
  auto version = services_.browser.Version(probe.ctx);
  return version || !is<DeadlineExceeded>(version.error());
}

std::int64_t CallRunner::maxWorkers() const { return std::max<std::int64_t>(settings_.current()->MaxWorkers, 1); }

CancelableContext CallRunner::stepContext(const Context& ctx) const {
  auto timeout = settings_.current()->Timeout;
  if (timeout <= std::chrono::nanoseconds::zero()) timeout = config::kDefaultTimeout;
  return with_timeout(ctx, std::chrono::duration_cast<Clock::duration>(timeout));
}

Result<ToolResponse> CallRunner::Run(const Context& ctx, const BoundCall& bound) {
  ToolResponse answer;
  answer.Tabs = TRY(runGroups(ctx, bound.Tabs));
  for (const auto& action : bound.Browser) {
    auto outcome = inStep(ctx, [&](const Context& step) { return action->run(step, services_); });
    outcome.response.Action = action->name();
    if (outcome.error) {
      if (auto fatal = fatalError(ctx, *outcome.error)) return fail(std::move(*fatal));
      setError(outcome.response, *outcome.error);
    }
    answer.Browser.push_back(std::move(outcome.response));
  }
  return answer;
}

Result<std::vector<TabResponse>> CallRunner::runGroups(const Context& ctx, const std::vector<BoundGroup>& groups) {
  std::vector<TabResponse> results(groups.size());
  std::vector<Status> errors(groups.size());
  if (groups.empty()) return results;
  WorkerSlots slots(maxWorkers());
  const auto runOne = [&](std::size_t i) {
    if (auto taken = slots.take(ctx); !taken) {
      errors[i] = std::move(taken);
      return;
    }
    errors[i] = runGroup(ctx, groups[i], results[i]);
    slots.give_back();
  };
  if (groups.size() == 1) {
    // Nothing runs beside it: it needs no thread of its own.
    runOne(0);
  } else {
    TaskGroup tasks;
    for (std::size_t i = 0; i < groups.size(); ++i) tasks.spawn([&, i] { runOne(i); });
  }
  for (auto& error : errors) {
    if (!error) return fail(std::move(error).error());
  }
  return results;
}

Status CallRunner::runGroup(const Context& ctx, const BoundGroup& group, TabResponse& out) {
  if (const auto* fresh = std::get_if<NewTab>(&group.tab)) return runNewGroup(ctx, *fresh->open, group, out);
  const auto& id = std::get<ExistingTab>(group.tab).id;
  out.Tab = id;
  auto tab = inStep(ctx, [&](const Context& step) { return services_.browser.Tab(step, id); });
  if (!tab) {
    if (auto fatal = fatalError(ctx, tab.error())) return fail(std::move(*fatal));
    out.Error = tab.error().message();
    skip_all(group, kSkipped, out);
    return {};
  }
  TRY(runActions(ctx, group, **tab, out));
  return produceOutput(ctx, group, **tab, out);
}

// The open creates the tab the rest run on.
Status CallRunner::runNewGroup(const Context& ctx, const OpenRequest& open, const BoundGroup& group, TabResponse& out) {
  out.Tab = "new";
  auto opened = inStep(ctx, [&](const Context& step) {
    auto result = services_.browser.OpenTab(step, open.URL);
    logger::Entry entry{.Action = "open", .Target = open.URL};
    if (result) entry.Data = entryData(result->first->ID(), result->second.Report);
    if (!result) entry.Error = result.error();
    services_.logRun(step, result ? result->first.get() : nullptr, open.head.Reason, std::move(entry));
    return result;
  });
  ActionResponse slot{.Action = "open", .Target = open.URL};
  if (!opened) {
    if (auto fatal = fatalError(ctx, opened.error())) return fail(std::move(*fatal));
    slot.Error = opened.error().message();
    out.Results.push_back(std::move(slot));
    skip_all(group, kSkippedAfterFailedOpen, out);
    return {};
  }
  auto tab = opened->first;
  out.Tab = tab->ID();
  slot.Result = opened->second.Report;
  out.Results.push_back(std::move(slot));
  TRY(runActions(ctx, group, *tab, out));
  return produceOutput(ctx, group, *tab, out);
}

Status CallRunner::runActions(const Context& ctx, const BoundGroup& group, browser::Tab& tab, TabResponse& out) {
  for (const auto& action : group.Actions) {
    auto outcome = inStep(ctx, [&](const Context& step) { return action->run(step, services_, tab); });
    outcome.response.Action = action->name();
    if (outcome.error) {
      if (auto fatal = fatalError(ctx, *outcome.error)) return fail(std::move(*fatal));
      setError(outcome.response, *outcome.error);
    }
    out.Results.push_back(std::move(outcome.response));
  }
  return {};
}

Status CallRunner::produceOutput(const Context& ctx, const BoundGroup& group, browser::Tab& tab, TabResponse& out) {
  if (group.output == OutputKind::none) return {};
  auto text = inStep(ctx, [&](const Context& step) { return pageOutput(step, group, tab); });
  if (!text) {
    if (auto fatal = fatalError(ctx, text.error())) return fail(std::move(*fatal));
    out.Error = fmt::format("{} output failed: {}", outputName(group.output), text.error().message());
  } else {
    out.Output = std::move(*text);
  }
  if (auto info = inStep(ctx, [&](const Context& step) { return tab.Info(step); })) {
    out.Title = info->Title;
    out.URL = info->URL;
  }
  return {};
}

Result<std::string> CallRunner::pageOutput(const Context& ctx, const BoundGroup& group, browser::Tab& tab) {
  snapshot::OutputFilter filter{.IncludeElementIDs = group.IncludeElementIDs,
                               .IncludeAXScope = group.IncludeAXScope,
                               .ExcludeAXScope = group.ExcludeAXScope,
                               .Match = group.Match,
                               .Section = group.Section};
  if (group.output == OutputKind::snapshot) return tab.Snapshot(ctx, snapshot::SnapshotDefault, filter);
  return tab.Extract(ctx, group.output == OutputKind::html, filter);
}

}  // namespace ovrin::mcp
