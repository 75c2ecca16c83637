#include "devtools/page_navigation.h"

#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/page_functions.h"
#include "devtools/page_state.h"
#include "devtools/protocol_error.h"

namespace ovrin::devtools {

namespace json = boost::json;

Result<Navigation> PageNavigation::NavigateWithResult(std::string_view url) const {
  (void)page_.Call("Page.stopLoading");
  auto reply = TRY(page_.Call("Page.navigate", {{"url", url.empty() ? "about:blank" : url}}));
  if (auto reason = stringField(reply, "errorText"); !reason.empty()) return fail(navigationFailed(std::move(reason)));
  page_.ForgetDocument();
  return Navigation{stringField(reply, "frameId"), stringField(reply, "loaderId")};
}

// A document that replaces the awaited one before it got there (the page
// navigated itself while loading, or a navigation of it failed and an error
// page took its place) is awaited instead: the first one never gets there.
// The callback runs on the waiting thread, once the loader id is known.
NavigationWait PageNavigation::WaitNavigation(std::string_view lifecycleEvent) const {
  // Turning the events on replays the current document's: they are read
  // before the wait listens, or a wait for a document the page loads by
  // itself would take the old one's load for the new one's.
  auto& enabled = page_.State()->lifecycleEvents;
  if (!enabled.exchange(true)) {
    if (auto on = page_.Call("Page.setLifecycleEventsEnabled", {{"enabled", true}}); !on) {
      enabled = false;
      return NavigationWait(std::make_shared<std::string>(), fail(std::move(on).error()));
    }
  }
  auto loaderID = std::make_shared<std::string>();
  auto started = std::make_shared<bool>(false);  // the awaited document has begun
  auto events = page_.WaitEvents(
      {{"Page.lifecycleEvent",
        [=, name = std::string(lifecycleEvent), frame = page_.FrameID()](const json::object& params) {
          if (stringField(params, "frameId") != frame) return false;
          const auto event = stringField(params, "name");
          if (loaderID->empty()) return event == name;
          const auto loader = stringField(params, "loaderId");
          if (loader == *loaderID) {
            *started = true;
          } else if (*started && event == "init") {
            *loaderID = loader;
          }
          return event == name && loader == *loaderID;
        }}});
  return NavigationWait(std::move(loaderID), std::move(events));
}

// Runs a script whose purpose is to navigate. The browser may tear the
// document down before it answers, which then is the wanted outcome.
Status PageNavigation::EvaluateNavigation(std::string_view script) const {
  auto evaluated = page_.Evaluate({.script = std::string(script), .userGesture = true});
  if (!evaluated && !hasProtocolMessage(evaluated.error(), "Inspected target navigated or closed")) {
    return fail(std::move(evaluated).error());
  }
  return {};
}

Status PageNavigation::NavigateBack() const { return EvaluateNavigation("() => history.back()"); }

Status PageNavigation::NavigateForward() const { return EvaluateNavigation("() => history.forward()"); }

Status PageNavigation::Reload() const {
  auto navigated =
      TRY(page_.WaitEvents({{"Page.frameNavigated", [frame = page_.FrameID()](const json::object& params) {
                               return stringField(field(params, "frame"), "id") == frame;
                             }}}));
  TRY(EvaluateNavigation("() => location.reload()"));
  TRY(navigated.Wait());
  page_.ForgetDocument();
  return {};
}

Status PageNavigation::WaitLoad() const {
  TRY(page_.Evaluate({.script = std::string(page_functions::kWaitLoad), .awaitPromise = true}));
  return {};
}

}  // namespace ovrin::devtools
