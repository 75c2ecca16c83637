/*
 * Sends key events to a page and keeps the page's set of held keys in step with them. Press and
 * Release both go through send, which reads the held modifiers from the shared KeyboardState, and
 * they update that state only once the event has gone through. Mouse events read the same state,
 * so a key held here also modifies clicks. A mutex guards the set.
 */
#include "devtools/keyboard.h"

#include <algorithm>

#include "base/text.h"
#include "devtools/compensating_release.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {
namespace {

// Each modifier has a bit of its own, so held keys combine by OR: Control with Shift gives 2 | 8 =
// 10.
int modifier_bit(const Key& key) {
  if (key.key == "Alt") return 1;
  if (key.key == "Control") return 2;
  if (key.key == "Meta") return 4;
  if (key.key == "Shift") return 8;
  return 0;
}

// "a", "é", "\r": a key whose value is one character types it.
bool types_text(const Key& key) { return !key.key.empty() && decode_utf8(key.key).size == key.key.size(); }

}  // namespace

void KeyboardState::press(const Key& key) {
  // A key is listed once however often it is pressed.
  std::lock_guard lock(mu_);
  if (std::ranges::find(pressed_, key) == pressed_.end()) pressed_.push_back(key);
}

void KeyboardState::release(const Key& key) {
  std::lock_guard lock(mu_);
  std::erase(pressed_, key);
}

int KeyboardState::modifiers(const Key* except) const {
  std::lock_guard lock(mu_);
  int bits = 0;
  for (const auto& key : pressed_) {
    if (except == nullptr || key != *except) bits |= modifier_bit(key);
  }
  return bits;
}

Keyboard::Keyboard(Page page) : page_(std::move(page)) {}

// The key is left out of its own modifiers: with Shift held, "a" is sent with 8, while releasing
// Shift itself sends 0.
Status Keyboard::send(const Page& page, const Key& key, std::string_view type) const {
  boost::json::object event{{"type", type},
                            {"key", key.key},
                            {"code", key.code},
                            {"windowsVirtualKeyCode", key.windows_virtual_key_code},
                            {"location", key.location},
                            {"modifiers", page.state()->keyboard.modifiers(&key)}};
  // Only a key that types carries text; rawKeyDown and keyUp go out without it.
  if (type == "keyDown") {
    event["text"] = key.key;
    event["unmodifiedText"] = key.key;
  }
  TRY(page.Call("Input.dispatchKeyEvent", std::move(event)));
  return {};
}

Status Keyboard::Press(const Key& key) const {
  TRY(send(page_, key, types_text(key) ? "keyDown" : "rawKeyDown"));
  page_.state()->keyboard.press(key);
  return {};
}

Status Keyboard::Release(const Key& key) const {
  auto released = release_with_compensation(page_, "compensating key release",
                                            [&](const Page& page) { return send(page, key, "keyUp"); });
  // A release that did not go through leaves the key held, so later events still report it.
  if (released.went_through) page_.state()->keyboard.release(key);
  return released.status;
}

// Stops at the first failure, and the remaining keys are not sent.
Status Keyboard::Type(std::span<const Key> keys) const {
  for (const auto& key : keys) {
    TRY(Press(key));
    TRY(Release(key));
  }
  return {};
}

}  // namespace ovrin::devtools
