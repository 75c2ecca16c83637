#pragma once

#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "devtools/page.h"

namespace ovrin::devtools {

// One key as Input.dispatchKeyEvent describes it.
struct Key {
  std::string key;  // the key value: "a", "\r", "Escape"
  std::string code;
  int windowsVirtualKeyCode = 0;
  int location = 0;

  bool operator==(const Key&) const = default;
};

// The keys held down on one page.
class KeyboardState {
 public:
  void Press(const Key& key);
  void Release(const Key& key);
  // The Input modifier bits of the held keys other than except.
  int Modifiers(const Key* except = nullptr) const;

 private:
  mutable std::mutex mu_;
  std::vector<Key> pressed_;
};

// The keyboard of a page, under the page's context.
class Keyboard {
 public:
  explicit Keyboard(Page page);

  Status Press(const Key& key) const;
  // A failed release is sent once more under the browser's own context.
  Status Release(const Key& key) const;
  // Presses and releases each key in turn.
  Status Type(std::span<const Key> keys) const;

 private:
  Status send(const Page& page, const Key& key, std::string_view type) const;

  Page page_;
};

}  // namespace ovrin::devtools
