#include "devtools/mouse.h"

#include <algorithm>

#include "devtools/compensating_release.h"
#include "devtools/cursor_overlay.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {
namespace {

int button_bit(MouseButton button) {
  switch (button) {
    case MouseButton::left: return 1;
    case MouseButton::right: return 2;
    case MouseButton::middle: return 4;
    case MouseButton::back: return 8;
    case MouseButton::forward: return 16;
  }
  return 0;
}

// Every mouse event carries the held buttons and modifier keys.
boost::json::object with_held(const PageState& state, boost::json::object event) {
  event["buttons"] = state.mouse.buttons();
  event["modifiers"] = state.keyboard.modifiers();
  return event;
}

}  // namespace

std::string_view button_name(MouseButton button) {
  switch (button) {
    case MouseButton::left: return "left";
    case MouseButton::middle: return "middle";
    case MouseButton::right: return "right";
    case MouseButton::back: return "back";
    case MouseButton::forward: return "forward";
  }
  return "none";
}

Point MouseState::position() const {
  std::lock_guard lock(mu_);
  return position_;
}

void MouseState::move(Point to) {
  std::lock_guard lock(mu_);
  position_ = to;
}

void MouseState::press(MouseButton button) {
  std::lock_guard lock(mu_);
  if (std::ranges::find(pressed_, button) == pressed_.end()) pressed_.push_back(button);
}

void MouseState::release(MouseButton button) {
  std::lock_guard lock(mu_);
  std::erase(pressed_, button);
}

std::string_view MouseState::first_button() const {
  std::lock_guard lock(mu_);
  return pressed_.empty() ? "none" : button_name(pressed_.front());
}

int MouseState::buttons() const {
  std::lock_guard lock(mu_);
  int bits = 0;
  for (auto button : pressed_) bits |= button_bit(button);
  return bits;
}

Mouse::Mouse(Page page) : page_(std::move(page)) {}

Status Mouse::send(const Page& page, boost::json::object event) const {
  TRY(page.Call("Input.dispatchMouseEvent", with_held(*page.state(), std::move(event))));
  return {};
}

// Chrome holds a move for the page's next animation frame, which a page
// behind another tab does not draw for seconds. A discrete event queued right
// behind it has the page handle both at once: a release of no button, which
// changes no state and reaches no listener. Its answer comes once the move
// is handled.
Status Mouse::MoveTo(Point point) const {
  postMove(point);
  TRY(send(page_, {{"type", "mouseReleased"}, {"x", point.x}, {"y", point.y}, {"button", "none"}}));
  moved(point);
  return {};
}

void Mouse::postMove(Point point) const {
  const auto& state = *page_.state();
  page_.Post("Input.dispatchMouseEvent", with_held(state, {{"type", "mouseMoved"},
                                                           {"x", point.x},
                                                           {"y", point.y},
                                                           {"button", state.mouse.first_button()}}));
}

void Mouse::moved(Point point) const {
  auto& state = *page_.state();
  state.mouse.move(point);
  if (state.cursor_overlay) show_cursor(page_, state.mouse.overlay_id(), point);
}

Status Mouse::ClickAt(Point point, MouseButton button, int count) const {
  postMove(point);
  moved(point);
  return Click(button, count);
}

Status Mouse::Click(MouseButton button, int count) const {
  auto& mouse = page_.state()->mouse;
  auto at = mouse.position();
  auto click = [&](const Page& page, std::string_view type) {
    return send(page, {{"type", type}, {"x", at.x}, {"y", at.y}, {"button", button_name(button)}, {"clickCount", count}});
  };
  // "buttons" holds the button while it is down and no longer on its release.
  mouse.press(button);
  if (auto pressed = click(page_, "mousePressed"); !pressed) {
    mouse.release(button);
    return pressed;
  }
  mouse.release(button);
  auto released = release_with_compensation(page_, "compensating mouse up",
                                            [&](const Page& page) { return click(page, "mouseReleased"); });
  if (!released.went_through) mouse.press(button);
  return released.status;
}

}  // namespace ovrin::devtools
