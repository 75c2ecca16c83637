#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/browser/tab/action_result.h"
#include "tabwright/mcp/action_services.h"
#include "tabwright/mcp/verbs/action_request.h"

namespace ovrin::browser {
class Tab;
}

namespace ovrin::mcp {

// Runs a page action and records it: the slot gets target and what the page
// did meanwhile, the audit entry the same target and the tab id.
ActionOutcome runRecorded(const Context& step, const ActionServices& services, browser::Tab& tab,
                          const ActionRequest& head, std::string target, const Result<browser::ActionResult>& result);

// An element action records the element it acted on, or the one its error names.
ActionOutcome runElementAction(const Context& step, const ActionServices& services, browser::Tab& tab,
                               const ActionRequest& head, const std::string& id,
                               const Result<browser::ActionResult>& result);

// What an action did meanwhile, or nothing when it failed.
std::string reportOf(const Result<browser::ActionResult>& result);

// What an element action acted on: the description it returned, else the
// element id.
std::string targetOf(const std::string& id, const std::string& desc, const Error* err);

// An audit entry's data for an action on a tab: the tab id, then what the
// page did meanwhile (the action's report), when anything.
std::string entryData(const std::string& tabID, const std::string& report);

}  // namespace ovrin::mcp
