#include "devtools/mouse.h"

#include <algorithm>

#include "devtools/compensating_release.h"
#include "devtools/cursor_overlay.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {
namespace {

int buttonBit(MouseButton button) {
  switch (button) {
    case MouseButton::Left: return 1;
    case MouseButton::Right: return 2;
    case MouseButton::Middle: return 4;
    case MouseButton::Back: return 8;
    case MouseButton::Forward: return 16;
  }
  return 0;
}

// Every mouse event carries the held buttons and modifier keys.
boost::json::object withHeld(const PageState& state, boost::json::object event) {
  event["buttons"] = state.mouse.Buttons();
  event["modifiers"] = state.keyboard.Modifiers();
  return event;
}

}  // namespace

std::string_view buttonName(MouseButton button) {
  switch (button) {
    case MouseButton::Left: return "left";
    case MouseButton::Middle: return "middle";
    case MouseButton::Right: return "right";
    case MouseButton::Back: return "back";
    case MouseButton::Forward: return "forward";
  }
  return "none";
}

Point MouseState::Position() const {
  std::lock_guard lock(mu_);
  return position_;
}

void MouseState::Move(Point to) {
  std::lock_guard lock(mu_);
  position_ = to;
}

void MouseState::Press(MouseButton button) {
  std::lock_guard lock(mu_);
  if (std::ranges::find(pressed_, button) == pressed_.end()) pressed_.push_back(button);
}

void MouseState::Release(MouseButton button) {
  std::lock_guard lock(mu_);
  std::erase(pressed_, button);
}

std::string_view MouseState::FirstButton() const {
  std::lock_guard lock(mu_);
  return pressed_.empty() ? "none" : buttonName(pressed_.front());
}

int MouseState::Buttons() const {
  std::lock_guard lock(mu_);
  int bits = 0;
  for (auto button : pressed_) bits |= buttonBit(button);
  return bits;
}

Mouse::Mouse(Page page) : page_(std::move(page)) {}

Status Mouse::send(const Page& page, boost::json::object event) const {
  TRY(page.Call("Input.dispatchMouseEvent", withHeld(*page.State(), std::move(event))));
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
  const auto& state = *page_.State();
  page_.Post("Input.dispatchMouseEvent", withHeld(state, {{"type", "mouseMoved"},
                                                           {"x", point.x},
                                                           {"y", point.y},
                                                           {"button", state.mouse.FirstButton()}}));
}

void Mouse::moved(Point point) const {
  auto& state = *page_.State();
  state.mouse.Move(point);
  if (state.cursorOverlay) showCursor(page_, state.mouse.OverlayID(), point);
}

Status Mouse::ClickAt(Point point, MouseButton button, int count) const {
  postMove(point);
  moved(point);
  return Click(button, count);
}

Status Mouse::Click(MouseButton button, int count) const {
  auto& mouse = page_.State()->mouse;
  auto at = mouse.Position();
  auto click = [&](const Page& page, std::string_view type) {
    return send(page, {{"type", type}, {"x", at.x}, {"y", at.y}, {"button", buttonName(button)}, {"clickCount", count}});
  };
  // "buttons" holds the button while it is down and no longer on its release.
  mouse.Press(button);
  if (auto pressed = click(page_, "mousePressed"); !pressed) {
    mouse.Release(button);
    return pressed;
  }
  mouse.Release(button);
  auto released = releaseWithCompensation(page_, "compensating mouse up",
                                            [&](const Page& page) { return click(page, "mouseReleased"); });
  if (!released.wentThrough) mouse.Press(button);
  return released.status;
}

}  // namespace ovrin::devtools
