#pragma once

#include <memory>
#include <span>
#include <string>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "base/error.h"
#include "tabwright/browser/tab/action_result.h"
#include "tabwright/browser/tab/page_actions.h"
#include "tabwright/mcp/verbs/verb_spec.h"

namespace ovrin::mcp {

// The verbs on the page as a whole: open, close, back, forward, reload,
// scroll, wait, eval and screenshot.
std::span<const TabVerbSpec> pageVerbs();

// Each verb's work on a tab.
Result<browser::ActionResult> back(const Context& ctx, browser::Tab& tab);
Result<browser::ActionResult> forward(const Context& ctx, browser::Tab& tab);
Result<browser::ActionResult> reload(const Context& ctx, browser::Tab& tab);
// Sleeps for a duration text such as 1.5s or 500ms.
Result<browser::ActionResult> wait(const Context& ctx, browser::Tab& tab, std::string_view duration);
// Scrolls the page's main scroller by pixels (negative: up).
Result<browser::ActionResult> scroll(const Context& ctx, browser::Tab& tab, int pixels);
// Scrolls by the height of the tab's window.
Result<browser::ActionResult> scrollPage(const Context& ctx, browser::Tab& tab, bool up);
// The value of a JavaScript expression as text, in Desc.
Result<browser::ActionResult> eval(const Context& ctx, browser::Tab& tab, std::string_view expression);
// The image as base64 JPEG.
Result<std::string> screenshot(const Context& ctx, browser::Tab& tab, const browser::ScreenshotOpts& options);

// Open is also how a "new" group begins: its group holds it typed.
struct OpenRequest : TabAction {
  std::string url;
  Status Validate() const override;
  std::vector<JSONField> Fields() override;
  ActionOutcome Run(const Context& step, const ActionServices& services, browser::Tab& tab) const override;
};

// Decodes and checks an action as the open it must be.
Result<std::unique_ptr<OpenRequest>> bindOpen(const boost::json::value& action);

}  // namespace ovrin::mcp
