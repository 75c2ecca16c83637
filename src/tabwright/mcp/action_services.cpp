/*
 * Completes an audit entry with reason and URL and passes it to the log.
 */
#include "tabwright/mcp/action_services.h"

#include "tabwright/browser/tab/tab.h"

namespace ovrin::mcp {

void ActionServices::logRun(const Context& step, browser::Tab* tab, const std::string& reason,
                            logger::Entry entry) const {
  // Leaving first spares the page lookup when nobody records.
  if (audit == nullptr) return;
  entry.Reason = reason;
  if (tab != nullptr && entry.URL.empty()) {
    if (auto info = tab->Info(step)) entry.URL = info->URL;
  }
  audit->Log(step, std::move(entry));
}

}  // namespace ovrin::mcp
