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

std::string_view strip_script(std::string_view script) {
  return trim(script, "\t\n\v\f\r ;");
}

// Moved out by construction, keeping the reply's pooled storage.
json::object take_object(json::value& reply, std::string_view key) {
  auto* found = reply.is_object() ? reply.as_object().if_contains(key) : nullptr;
  if (found == nullptr || !found->is_object()) return json::object();
  return json::object(std::move(found->as_object()));
}

Result<std::string> window_object(const Page& page) {
  auto cached = page.state()->window_object_id();
  if (!cached.empty()) return cached;
  auto reply = TRY(page.Call("Runtime.evaluate", {{"expression", "window"}}));
  auto id = string_field(field(reply, "result"), "objectId");
  if (id.empty()) return fail("evaluating window gave no object");
  page.state()->set_window_object_id(id);
  return id;
}

Result<json::object> evaluate_once(const Page& page, const EvalOptions& options) {
  auto receiver = options.this_object_id.empty() ? TRY(window_object(page)) : options.this_object_id;
  auto declaration = "function() { return (" + std::string(strip_script(options.script)) + ").apply(this, arguments) }";
  auto reply = TRY(page.Call("Runtime.callFunctionOn", {{"functionDeclaration", declaration},
                                                         {"objectId", receiver},
                                                         {"arguments", options.args},
                                                         {"returnByValue", options.by_value},
                                                         {"awaitPromise", options.await_promise},
                                                         {"userGesture", options.user_gesture}}));
  if (reply.is_object() && reply.as_object().contains("exceptionDetails")) {
    return fail(eval_failed(take_object(reply, "exceptionDetails")));
  }
  return take_object(reply, "result");
}

std::optional<int> optional_int(const json::value& object, std::string_view key) {
  const auto& value = field(object, key);
  if (!value.is_number()) return std::nullopt;
  return static_cast<int>(number_of(value));
}

}  // namespace

json::object value_arg(json::value value) { return json::object{{"value", std::move(value)}}; }
json::object object_arg(std::string_view object_id) { return json::object{{"objectId", object_id}}; }

Page::Page(std::shared_ptr<PageState> state, Context ctx) : state_(std::move(state)), ctx_(std::move(ctx)) {}

const std::string& Page::target_id() const { return state_->target_id; }
const std::string& Page::session_id() const { return state_->session_id; }
const std::string& Page::frame_id() const { return state_->target_id; }
const Context& Page::attachment_context() const { return state_->attachment.ctx; }

Page Page::WithContext(Context ctx) const { return Page(state_, std::move(ctx)); }

Result<json::value> Page::Call(std::string_view method, json::object params) const {
  auto connection = TRY(state_->connection());
  return connection->Call(ctx_, state_->session_id, method, std::move(params));
}

void Page::Post(std::string_view method, json::object params) const {
  if (auto connection = state_->connection()) (*connection)->Post(state_->session_id, method, std::move(params));
}

Result<json::value> Page::CallBrowser(std::string_view method, json::object params) const {
  auto connection = TRY(state_->connection());
  return connection->Call(ctx_, "", method, std::move(params));
}

Result<EventWait> Page::WaitEvents(std::vector<EventCallback> callbacks) const {
  auto connection = TRY(state_->connection());
  return EventWait::Start(std::move(connection), ctx_, state_->session_id, std::move(callbacks));
}

Result<EventWait> Page::WaitBrowserEvents(std::vector<EventCallback> callbacks) const {
  auto connection = TRY(state_->connection());
  return EventWait::Start(std::move(connection), ctx_, "", std::move(callbacks));
}

void Page::forget_window() const { state_->set_window_object_id(""); }

void Page::forget_document() const {
  forget_window();
  state_->set_watcher_world({});
}

Mouse Page::mouse() const { return Mouse(*this); }
Keyboard Page::keyboard() const { return Keyboard(*this); }

Result<json::object> Page::Evaluate(const EvalOptions& options) const {
  auto backoff = kFirstBackoff;
  for (;;) {
    auto result = evaluate_once(*this, options);
    if (result || !context_gone(result.error())) return result;
    if (!options.this_object_id.empty()) {
      return fail(object_not_found(options.this_object_id, std::move(result).error()));
    }
    forget_window();
    TRY(ctx_.sleep(backoff));
    backoff = std::min(backoff * 2, kLongestBackoff);
  }
}

Result<json::value> Page::Eval(std::string_view script, json::array args) const {
  auto remote = TRY(Evaluate({.script = std::string(script),
                              .args = std::move(args),
                              .by_value = true,
                              .await_promise = true}));
  auto* value = remote.if_contains("value");
  if (value == nullptr) return json::value();
  return json::value(std::move(*value));
}

Result<Element> Page::ElementFromObject(const json::object& remote_object) const {
  const auto object_id = string_field(remote_object, "objectId");
  const auto description = string_field(remote_object, "description");
  auto node = TRY(Element(*this, object_id, description).Describe(0, false));
  if (string_field(node, "nodeName") != "#text") {
    return Element(*this, object_id, description, WaitPolicy::poll, static_cast<int>(number_field(node, "backendNodeId")));
  }
  const Element element(*this, object_id, description);
  auto parent = TRY(element.Evaluate({.script = std::string(page_functions::kParentElement)}));
  if (!parent.contains("objectId")) return fail(element_not_found());
  return Element(*this, string_field(parent, "objectId"), string_field(parent, "description"));
}

Result<Element> Page::ElementFromNode(int backend_node_id) const {
  auto reply = TRY(Call("DOM.resolveNode", {{"backendNodeId", backend_node_id}}));
  return ElementFromObject(object_field(reply, "object"));
}

Result<Element> Page::ElementFromPoint(int x, int y) const { return ElementFromNode(TRY(NodeAt(x, y))); }

Result<int> Page::NodeAt(int x, int y) const {
  auto reply = TRY(Call("DOM.getNodeForLocation", {{"x", x}, {"y", y}}));
  return static_cast<int>(number_field(reply, "backendNodeId"));
}

PageNavigation Page::navigation() const { return PageNavigation(*this); }
PageScreenshots Page::screenshots() const { return PageScreenshots(*this); }

Status Page::Activate() const {
  TRY(CallBrowser("Target.activateTarget", {{"targetId", target_id()}}));
  return {};
}

Result<WindowBounds> Page::GetWindow() const {
  auto window = TRY(Call("Browser.getWindowForTarget", {{"targetId", target_id()}}));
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
  if (!root.contains("objectId")) return fail(element_not_found());
  auto element = TRY(ElementFromObject(root));
  return element.HTML();
}

}  // namespace ovrin::devtools
