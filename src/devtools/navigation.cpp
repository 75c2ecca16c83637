#include "devtools/element.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/page.h"
#include "devtools/page_functions.h"
#include "devtools/page_state.h"
#include "devtools/protocol_error.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;

// Keeps a missing number apart from a real 0, which number_of alone would not. A fraction is cut
// off towards zero.
std::optional<int> optional_int(const json::value& object, std::string_view key) {
  const auto& value = field(object, key);
  if (!value.is_number()) return std::nullopt;
  return static_cast<int>(number_of(value));
}

}  // namespace

Result<Navigation> Page::NavigateWithResult(std::string_view url) const {
  (void)Call("Page.stopLoading");
  auto reply = TRY(Call("Page.navigate", {{"url", url.empty() ? "about:blank" : url}}));
  if (auto reason = string_field(reply, "errorText"); !reason.empty()) return fail(navigation_failed(std::move(reason)));
  forget_document();
  return Navigation{string_field(reply, "frameId"), string_field(reply, "loaderId")};
}

// A document that replaces the awaited one before it got there (the page
// navigated itself while loading, or a navigation of it failed and an error
// page took its place) is awaited instead: the first one never gets there.
// The callback runs on the waiting thread, once the loader id is known.
NavigationWait Page::WaitNavigation(std::string_view lifecycle_event) const {
  auto loader_id = std::make_shared<std::string>();
  auto started = std::make_shared<bool>(false);  // the awaited document has begun
  auto events = WaitEvents({{"Page.lifecycleEvent", [=, name = std::string(lifecycle_event),
                                                      frame = frame_id()](const json::object& params) {
                               if (string_field(params, "frameId") != frame) return false;
                               const auto event = string_field(params, "name");
                               if (loader_id->empty()) return event == name;
                               const auto loader = string_field(params, "loaderId");
                               if (loader == *loader_id) {
                                 *started = true;
                               } else if (*started && event == "init") {
                                 *loader_id = loader;
                               }
                               return event == name && loader == *loader_id;
                             }}});
  if (events) {
    if (auto enabled = Call("Page.setLifecycleEventsEnabled", {{"enabled", true}}); !enabled) {
      events = fail(std::move(enabled).error());
    }
  }
  return NavigationWait(*this, std::move(loader_id), std::move(events));
}

NavigationWait::NavigationWait(Page page, std::shared_ptr<std::string> loader_id, Result<EventWait> events)
    : page_(std::move(page)), loader_id_(std::move(loader_id)), events_(std::move(events)) {}

Status NavigationWait::Wait(std::string_view loader_id) {
  if (!events_) return fail(events_.error());
  *loader_id_ = loader_id;
  auto waited = events_->Wait();
  // Events are turned off again whether or not the wait succeeded. The wait's own error comes
  // first; a failure to turn them off is reported only after a successful wait.
  auto disabled = page_.Call("Page.setLifecycleEventsEnabled", {{"enabled", false}});
  TRY(waited);
  if (!disabled) return fail(std::move(disabled).error());
  return {};
}

// Runs a script whose purpose is to navigate. The browser may tear the
// document down before it answers, which then is the wanted outcome.
Status Page::EvaluateNavigation(std::string_view script) const {
  auto evaluated = Evaluate({.script = std::string(script), .user_gesture = true});
  // Just this one protocol message counts as success; any other error is returned.
  if (!evaluated && !has_protocol_message(evaluated.error(), "Inspected target navigated or closed")) {
    return fail(std::move(evaluated).error());
  }
  return {};
}

Status Page::NavigateBack() const { return EvaluateNavigation("() => history.back()"); }

Status Page::NavigateForward() const { return EvaluateNavigation("() => history.forward()"); }

Status Page::Reload() const {
  auto navigated = TRY(WaitEvents({{"Page.frameNavigated", [frame = frame_id()](const json::object& params) {
                                     return string_field(field(params, "frame"), "id") == frame;
                                   }}}));
  TRY(EvaluateNavigation("() => location.reload()"));
  TRY(navigated.Wait());
  forget_document();
  return {};
}

Status Page::WaitLoad() const {
  // With await_promise the call answers only when the script's promise settles, and that is what
  // makes this a wait.
  TRY(Evaluate({.script = std::string(page_functions::kWaitLoad), .await_promise = true}));
  return {};
}

Status Page::Activate() const {
  TRY(CallBrowser("Target.activateTarget", {{"targetId", target_id()}}));
  return {};
}

Result<WindowBounds> Page::GetWindow() const {
  auto window = TRY(Call("Browser.getWindowForTarget", {{"targetId", target_id()}}));
  // Bounds are addressed by window, not by target, so the first call finds the window id, which is
  // passed on as received.
  auto reply = TRY(Call("Browser.getWindowBounds", {{"windowId", field(window, "windowId")}}));
  const auto& bounds = field(reply, "bounds");
  return WindowBounds{.left = optional_int(bounds, "left"),
                      .top = optional_int(bounds, "top"),
                      .width = optional_int(bounds, "width"),
                      .height = optional_int(bounds, "height"),
                      .state = string_field(bounds, "windowState")};
}

Result<std::string> Page::HTML() const {
  auto root = TRY(Evaluate({.script = "() => document.querySelector('html')"}));
  // Without an html element the script returns null, which has no objectId.
  if (!root.contains("objectId")) return fail(element_not_found());
  auto element = TRY(ElementFromObject(root));
  return element.HTML();
}

}  // namespace ovrin::devtools
