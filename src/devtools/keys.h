/*
 * Ready-made Key values, given as key value, code, Windows virtual key code and location. The key
 * value decides how Keyboard::Press sends each one.
 */
#pragma once

#include "devtools/keyboard.h"

namespace ovrin::devtools::keys {

// Keys with a one-character value type that character.
inline const Key kEnter{"\r", "Enter", 13, 0};
// A value of several characters goes out as rawKeyDown and types nothing.
inline const Key kEscape{"Escape", "Escape", 27, 0};
// One character, so Tab is sent as keyDown with "\t" as its text.
inline const Key kTab{"\t", "Tab", 9, 0};
inline const Key kBackspace{"Backspace", "Backspace", 8, 0};
inline const Key kDelete{"Delete", "Delete", 46, 0};
inline const Key kSpace{" ", "Space", 32, 0};
inline const Key kArrowUp{"ArrowUp", "ArrowUp", 38, 0};
inline const Key kArrowDown{"ArrowDown", "ArrowDown", 40, 0};
inline const Key kArrowLeft{"ArrowLeft", "ArrowLeft", 37, 0};
inline const Key kArrowRight{"ArrowRight", "ArrowRight", 39, 0};
inline const Key kHome{"Home", "Home", 36, 0};
inline const Key kEnd{"End", "End", 35, 0};
inline const Key kPageUp{"PageUp", "PageUp", 33, 0};
inline const Key kPageDown{"PageDown", "PageDown", 34, 0};

// Held down, these modify other keys and mouse events.
inline const Key kShift{"Shift", "ShiftLeft", 16, 1};
// The modifier values must stay spelled as modifier_bit compares them, or holding the key would
// set no bit. Location 1 marks the left-hand key.
inline const Key kControl{"Control", "ControlLeft", 17, 1};
inline const Key kAlt{"Alt", "AltLeft", 18, 1};
inline const Key kMeta{"Meta", "MetaLeft", 91, 1};

}  // namespace ovrin::devtools::keys
