/*
 * Sends key events to a page and records which keys are held in the page's shared state, from
 * which mouse events take their modifiers too. The record changes only after the browser has taken
 * the event, so a failed press leaves no key held.
 */
#include "devtools/keyboard.h"

#include <algorithm>

#include "base/text.h"
#include "devtools/compensating_release.h"
#include "devtools/page_state.h"

namespace ovrin::devtools {
namespace {

// The bits combine by OR: Control and Shift together give 2 | 8 = 10.
int modifierBit(const Key& key) {
  if (key.key == "Alt") return 1;
  if (key.key == "Control") return 2;
  if (key.key == "Meta") return 4;
  if (key.key == "Shift") return 8;
  return 0;
}

// "a", "é", "\r": a key whose value is one character types it.
bool typesText(const Key& key) { return !key.key.empty() && decodeUTF8(key.key).size == key.key.size(); }

}  // namespace

void KeyboardState::Press(const Key& key) {
  std::lock_guard lock(mu_);
  if (std::ranges::find(pressed_, key) == pressed_.end()) pressed_.push_back(key);
}

void KeyboardState::Release(const Key& key) {
  std::lock_guard lock(mu_);
  std::erase(pressed_, key);
}

int KeyboardState::Modifiers(const Key* except) const {
  std::lock_guard lock(mu_);
  int bits = 0;
  for (const auto& key : pressed_) {
    // Keys compare by all their fields, so a Shift event leaves out its own bit but still carries
    // 8 if the other Shift key, with a different code, is held.
    if (except == nullptr || key != *except) bits |= modifierBit(key);
  }
  return bits;
}

Keyboard::Keyboard(Page page) : page_(std::move(page)) {}

Status Keyboard::send(const Page& page, const Key& key, std::string_view type) const {
  boost::json::object event{{"type", type},
                            {"key", key.key},
                            {"code", key.code},
                            {"windowsVirtualKeyCode", key.windowsVirtualKeyCode},
                            {"location", key.location},
                            {"modifiers", page.State()->keyboard.Modifiers(&key)}};
  if (type == "keyDown") {
    event["text"] = key.key;
    event["unmodifiedText"] = key.key;
  }
  TRY(page.Call("Input.dispatchKeyEvent", std::move(event)));
  return {};
}

Status Keyboard::Press(const Key& key) const {
  // "a" goes as keyDown with text, "Escape" as rawKeyDown without.
  TRY(send(page_, key, typesText(key) ? "keyDown" : "rawKeyDown"));
  page_.State()->keyboard.Press(key);
  return {};
}

Status Keyboard::Release(const Key& key) const {
  auto released = releaseWithCompensation(page_, "compensating key release",
                                            [&](const Page& page) { return send(page, key, "keyUp"); });
  // Otherwise the key stays recorded as held, and later events still carry its modifier bit.
  if (released.wentThrough) page_.State()->keyboard.Release(key);
  return released.status;
}

Status Keyboard::Type(std::span<const Key> keys) const {
  for (const auto& key : keys) {
    // Each key is up again before the next goes down, so a chord needs its modifier pressed before
    // Type and released after. The first error ends the run.
    TRY(Press(key));
    TRY(Release(key));
  }
  return {};
}

}  // namespace ovrin::devtools
