#include "devtools/page.h"

#include "devtools/element.h"
#include "devtools/errors.h"
#include "devtools/json_fields.h"
#include "devtools/keyboard.h"
#include "devtools/mouse.h"
#include "devtools/page_navigation.h"
#include "devtools/page_screenshots.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {

namespace json = boost::json;

namespace {

std::optional<int> optional_int(const json::value& object, std::string_view key) {
  const auto& value = field(object, key);
  if (!value.is_number()) return std::nullopt;
  return static_cast<int>(number_of(value));
}

}  // namespace

PageState::PageState(std::weak_ptr<Connection> connection, Context root_ctx, std::string target, std::string session,
                     bool overlay, std::string overlay_id)
    : weak_connection(std::move(connection)),
      root(root_ctx),
      attachment(with_cancel(root_ctx)),
      target_id(std::move(target)),
      session_id(std::move(session)),
      cursor_overlay(overlay),
      mouse(std::move(overlay_id)) {}

Result<std::shared_ptr<Connection>> PageState::connection() const {
  auto connection = weak_connection.lock();
  if (!connection) return fail(Error::of<TransportError>("browser connection closed"));
  return connection;
}

std::string PageState::window_object_id() const {
  std::lock_guard lock(window_mu_);
  return window_object_id_;
}

void PageState::set_window_object_id(std::string id) {
  std::lock_guard lock(window_mu_);
  window_object_id_ = std::move(id);
}

PageState::WatcherWorld PageState::watcher_world() const {
  std::lock_guard lock(window_mu_);
  return watcher_world_;
}

void PageState::set_watcher_world(WatcherWorld world) {
  std::lock_guard lock(window_mu_);
  watcher_world_ = std::move(world);
}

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
