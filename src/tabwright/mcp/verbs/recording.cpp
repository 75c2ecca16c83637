/*
 * Turns the result of a tab action that has already run into an audit entry and the outcome for
 * the caller. runElementAction first picks a target through targetOf, then hands over to
 * runRecorded, so both records carry the same target and report. A failed result still gets an
 * entry, with its error and an empty report.
 */
#include "tabwright/mcp/verbs/recording.h"

#include <fmt/format.h>

#include "tabwright/browser/tab/element_errors.h"
#include "tabwright/browser/tab/tab.h"

namespace ovrin::mcp {

using browser::ActionResult;
using logger::Entry;

std::string reportOf(const Result<ActionResult>& result) { return result ? result->report : ""; }

ActionOutcome runRecorded(const Context& step, const ActionServices& services, browser::Tab& tab,
                          const ActionRequest& head, std::string target, const Result<ActionResult>& result) {
  std::optional<Error> error;
  if (!result) error = result.error();
  services.LogRun(step, &tab, head.reason,
                  Entry{.action = head.action, .target = target, .data = entryData(tab.ID(), reportOf(result)), .error = error});
  // Logging has to come first, because target and error are moved out here.
  return {ActionResponse{.target = std::move(target), .result = reportOf(result)}, std::move(error)};
}

ActionOutcome runElementAction(const Context& step, const ActionServices& services, browser::Tab& tab,
                               const ActionRequest& head, const std::string& id, const Result<ActionResult>& result) {
  auto target = targetOf(id, result ? result->desc : "", result ? nullptr : &result.error());
  return runRecorded(step, services, tab, head, std::move(target), result);
}

std::string entryData(const std::string& tabID, const std::string& report) {
  return report.empty() ? tabID : fmt::format("{}; {}", tabID, report);
}

std::string targetOf(const std::string& id, const std::string& desc, const Error* err) {
  // A bare "ok" names no element, so it counts as no description. With id "7", desc "ok" and no
  // error the target is "7"; an error whose selector is "#save" gives "#save" instead.
  if (!desc.empty() && desc != "ok") return desc;
  if (err != nullptr) {
    if (auto selector = browser::selectorOf(*err); !selector.empty()) return selector;
  }
  return id;
}

}  // namespace ovrin::mcp
