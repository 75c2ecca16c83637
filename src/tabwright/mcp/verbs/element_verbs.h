#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/browser/tab/action_result.h"
#include "tabwright/mcp/verbs/verb_spec.h"

namespace ovrin::browser {
class Tab;
}

namespace ovrin::mcp {

// The verbs that give input to the page's elements: click, hover, type,
// select, key and upload.
std::span<const TabVerbSpec> elementVerbs();

// Each verb's work on a tab, on an element id from a snapshot.
Result<browser::ActionResult> click(const Context& ctx, browser::Tab& tab, std::string_view id);
Result<browser::ActionResult> hover(const Context& ctx, browser::Tab& tab, std::string_view id);
Result<browser::ActionResult> type(const Context& ctx, browser::Tab& tab, std::string_view id, std::string_view text);
Result<browser::ActionResult> select(const Context& ctx, browser::Tab& tab, std::string_view id,
                                     std::string_view option);
Result<browser::ActionResult> upload(const Context& ctx, browser::Tab& tab, std::string_view id,
                                     const std::vector<std::string>& paths);
// Presses a named key on whatever has focus; while a dialog is open, Enter
// accepts it and Escape dismisses it.
Result<browser::ActionResult> key(const Context& ctx, browser::Tab& tab, std::string_view name);

}  // namespace ovrin::mcp
