/*
 * Defines the action that lists the browser's tabs, and the table through which it is found by
 * name. ListRequest asks the browser for its tabs, logs the run whether or not that worked, and
 * returns the entries together with the error.
 */
#include "tabwright/mcp/verbs/browser_verbs.h"

#include <algorithm>

#include "tabwright/browser/browser.h"
#include "tabwright/mcp/examples.h"
#include "tabwright/mcp/verbs/checks.h"
#include "tabwright/policy/action_names.h"

namespace ovrin::mcp {

namespace {

struct ListRequest : BrowserAction {
  std::vector<JSONField> Fields() override { return withHead(head, {}); }
  Status Validate() const override { return requireReason(head); }
  ActionOutcome Run(const Context& step, const ActionServices& services) const override {
    auto roster = services.browser.Tabs(step);
    std::optional<Error> error;
    ActionResponse slot;
    if (roster) {
      for (const auto& tab : *roster) slot.tabs.push_back(TabEntry{.tab = tab.prefix, .title = tab.title, .url = tab.url});
    } else {
      error = roster.error();
    }
    // Logged before the return below moves error away; the null stands for the tab, since this
    // action has none.
    services.LogRun(step, nullptr, head.reason, logger::Entry{.action = "list", .error = error});
    return {std::move(slot), std::move(error)};
  }
};

constexpr BrowserVerbSpec kBrowserVerbs[] = {
    {policy::kListActionName, R"({"reason": "find the tab the user mentioned", "action": "list"})", {},
     makeAction<BrowserAction, ListRequest>},
};

}  // namespace

std::span<const BrowserVerbSpec> browserVerbs() { return kBrowserVerbs; }

// The pointer leads into a constant table, so it stays valid while the program runs; an unknown
// name gives null.
const BrowserVerbSpec* findBrowserVerb(std::string_view name) {
  auto it = std::ranges::find(kBrowserVerbs, name, &BrowserVerbSpec::name);
  return it == std::end(kBrowserVerbs) ? nullptr : &*it;
}

}  // namespace ovrin::mcp
