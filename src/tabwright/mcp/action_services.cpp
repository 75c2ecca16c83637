/*
 * Completes an action's audit entry and hands it to the logger.
 */
#include "tabwright/mcp/action_services.h"

#include "tabwright/browser/tab/tab.h"

namespace ovrin::mcp {

void ActionServices::LogRun(const Context& step, browser::Tab* tab, const std::string& reason,
                            logger::Entry entry) const {
  if (audit == nullptr) return;
  entry.reason = reason;
  if (tab != nullptr && entry.url.empty()) {
    // A failed lookup leaves the URL empty; the entry is still logged.
    if (auto info = tab->Info(step)) entry.url = info->url;
  }
  audit->Log(step, std::move(entry));
}

}  // namespace ovrin::mcp
