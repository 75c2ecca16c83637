#include "devtools/page.h"

#include <algorithm>

#include "base/text.h"
#include "devtools/element.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/keyboard.h"
#include "devtools/mouse.h"
#include "devtools/page_functions.h"
#include "devtools/page_navigation.h"
#include "devtools/page_screenshots.h"
#include "devtools/page_state.h"
#include "devtools/protocol_error.h"

namespace ovrin::devtools {

namespace json = boost::json;

namespace {

using namespace std::chrono_literals;

constexpr Clock::duration kFirstBackoff = 30ms;
constexpr Clock::duration kLongestBackoff = 3s;

std::string_view stripScript(std::string_view script) {
  return trim(script, "\t\n\v\f\r ;");
}

// Moved out by construction, keeping the reply's pooled storage.
json::object takeObject(json::value& reply, std::string_view key) {
  auto* found = reply.is_object() ? reply.as_object().if_contains(key) : nullptr;
  if (found == nullptr || !found->is_object()) return json::object();
  return json::object(std::move(found->as_object()));
}

Result<std::string> windowObject(const Page& page) {
  auto cached = page.State()->WindowObjectID();
  if (!cached.empty()) return cached;
  auto reply = TRY(page.Call("Runtime.evaluate", {{"expression", "window"}}));
  auto id = stringField(field(reply, "result"), "objectId");
  if (id.empty()) return fail("evaluating window gave no object");
  page.State()->SetWindowObjectID(id);
  return id;
}

Result<json::object> evaluateOnce(const Page& page, const EvalOptions& options) {
  auto receiver = options.thisObjectID.empty() ? TRY(windowObject(page)) : options.thisObjectID;
  auto declaration = "function() { return (" + std::string(stripScript(options.script)) + ").apply(this, arguments) }";
  auto reply = TRY(page.Call("Runtime.callFunctionOn", {{"functionDeclaration", declaration},
                                                         {"objectId", receiver},
                                                         {"arguments", options.args},
                                                         {"returnByValue", options.byValue},
                                                         {"awaitPromise", options.awaitPromise},
                                                         {"userGesture", options.userGesture}}));
  if (reply.is_object() && reply.as_object().contains("exceptionDetails")) {
    return fail(evalFailed(takeObject(reply, "exceptionDetails")));
  }
  return takeObject(reply, "result");
}

std::optional<int> optionalInt(const json::value& object, std::string_view key) {
  const auto& value = field(object, key);
  if (!value.is_number()) return std::nullopt;
  return static_cast<int>(numberOf(value));
}

}  // namespace

json::object valueArg(json::value value) { return json::object{{"value", std::move(value)}}; }
json::object objectArg(std::string_view objectID) { return json::object{{"objectId", objectID}}; }

Page::Page(std::shared_ptr<PageState> state, Context ctx) : state_(std::move(state)), ctx_(std::move(ctx)) {}

const std::string& Page::TargetID() const { return state_->targetID; }
const std::string& Page::SessionID() const { return state_->sessionID; }
const std::string& Page::FrameID() const { return state_->targetID; }
const Context& Page::AttachmentContext() const { return state_->attachment.ctx; }

Page Page::WithContext(Context ctx) const { return Page(state_, std::move(ctx)); }

Result<json::value> Page::Call(std::string_view method, json::object params) const {
  auto connection = TRY(state_->GetConnection());
  return connection->Call(ctx_, state_->sessionID, method, std::move(params));
}

void Page::Post(std::string_view method, json::object params) const {
  if (auto connection = state_->GetConnection()) (*connection)->Post(state_->sessionID, method, std::move(params));
}

Result<json::value> Page::CallBrowser(std::string_view method, json::object params) const {
  auto connection = TRY(state_->GetConnection());
  return connection->Call(ctx_, "", method, std::move(params));
}

Result<EventWait> Page::WaitEvents(std::vector<EventCallback> callbacks) const {
  auto connection = TRY(state_->GetConnection());
  return EventWait::Start(std::move(connection), ctx_, state_->sessionID, std::move(callbacks));
}

Result<EventWait> Page::WaitBrowserEvents(std::vector<EventCallback> callbacks) const {
  auto connection = TRY(state_->GetConnection());
  return EventWait::Start(std::move(connection), ctx_, "", std::move(callbacks));
}

void Page::ForgetWindow() const { state_->SetWindowObjectID(""); }

void Page::ForgetDocument() const {
  ForgetWindow();
  state_->SetWatcherWorld({});
}

Mouse Page::GetMouse() const { return Mouse(*this); }
Keyboard Page::GetKeyboard() const { return Keyboard(*this); }

Result<json::object> Page::Evaluate(const EvalOptions& options) const {
  auto backoff = kFirstBackoff;
  for (;;) {
    auto result = evaluateOnce(*this, options);
    if (result || !contextGone(result.error())) return result;
    if (!options.thisObjectID.empty()) {
      return fail(objectNotFound(options.thisObjectID, std::move(result).error()));
    }
    ForgetWindow();
    TRY(ctx_.Sleep(backoff));
    backoff = std::min(backoff * 2, kLongestBackoff);
  }
}

Result<json::value> Page::Eval(std::string_view script, json::array args) const {
  auto remote = TRY(Evaluate({.script = std::string(script),
                              .args = std::move(args),
                              .byValue = true,
                              .awaitPromise = true}));
  auto* value = remote.if_contains("value");
  if (value == nullptr) return json::value();
  return json::value(std::move(*value));
}

Result<Element> Page::ElementFromObject(const json::object& remoteObject) const {
  const auto objectID = stringField(remoteObject, "objectId");
  const auto description = stringField(remoteObject, "description");
  auto node = TRY(Element(*this, objectID, description).Describe(0, false));
  if (stringField(node, "nodeName") != "#text") {
    return Element(*this, objectID, description, WaitPolicy::Poll, static_cast<int>(numberField(node, "backendNodeId")));
  }
  const Element element(*this, objectID, description);
  auto parent = TRY(element.Evaluate({.script = std::string(page_functions::kParentElement)}));
  if (!parent.contains("objectId")) return fail(elementNotFound());
  return Element(*this, stringField(parent, "objectId"), stringField(parent, "description"));
}

Result<Element> Page::ElementFromNode(int backendNodeID) const {
  auto reply = TRY(Call("DOM.resolveNode", {{"backendNodeId", backendNodeID}}));
  return ElementFromObject(objectField(reply, "object"));
}

Result<Element> Page::ElementFromPoint(int x, int y) const { return ElementFromNode(TRY(NodeAt(x, y))); }

Result<int> Page::NodeAt(int x, int y) const {
  auto reply = TRY(Call("DOM.getNodeForLocation", {{"x", x}, {"y", y}}));
  return static_cast<int>(numberField(reply, "backendNodeId"));
}

PageNavigation Page::Navigation() const { return PageNavigation(*this); }
PageScreenshots Page::Screenshots() const { return PageScreenshots(*this); }

Status Page::Activate() const {
  TRY(CallBrowser("Target.activateTarget", {{"targetId", TargetID()}}));
  return {};
}

Result<WindowBounds> Page::GetWindow() const {
  auto window = TRY(Call("Browser.getWindowForTarget", {{"targetId", TargetID()}}));
  auto reply = TRY(Call("Browser.getWindowBounds", {{"windowId", field(window, "windowId")}}));
  const auto& bounds = field(reply, "bounds");
  return WindowBounds{.left = optionalInt(bounds, "left"),
                      .top = optionalInt(bounds, "top"),
                      .width = optionalInt(bounds, "width"),
                      .height = optionalInt(bounds, "height"),
                      .state = stringField(bounds, "windowState")};
}

Result<std::string> Page::HTML() const {
  auto root = TRY(Evaluate({.script = "() => document.querySelector('html')"}));
  if (!root.contains("objectId")) return fail(elementNotFound());
  auto element = TRY(ElementFromObject(root));
  return element.HTML();
}

}  // namespace ovrin::devtools
