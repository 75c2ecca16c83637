/*
 * Finds a devtools key by name with a linear scan of a small fixed table.
 */
#include "tabwright/browser/tab/key_names.h"

#include <array>
#include <utility>

#include "base/text.h"
#include "devtools/keys.h"

namespace ovrin::browser {

namespace {

namespace keys = devtools::keys;

// Names here must be lowercase, because keyByName lowers only the name it is given. "enter" and
// "return" share one key. The array size has to change along with the entries.
const std::array<std::pair<std::string_view, const devtools::Key*>, 15> kKeyNames{{
    {"enter", &keys::kEnter},
    {"return", &keys::kEnter},
    {"escape", &keys::kEscape},
    {"tab", &keys::kTab},
    {"backspace", &keys::kBackspace},
    {"delete", &keys::kDelete},
    {"space", &keys::kSpace},
    {"arrowup", &keys::kArrowUp},
    {"arrowdown", &keys::kArrowDown},
    {"arrowleft", &keys::kArrowLeft},
    {"arrowright", &keys::kArrowRight},
    {"home", &keys::kHome},
    {"end", &keys::kEnd},
    {"pageup", &keys::kPageUp},
    {"pagedown", &keys::kPageDown},
}};

}  // namespace

const devtools::Key* keyByName(std::string_view name) {
  // "ArrowUp" becomes "arrowup" and matches; "Up" has no entry and gives null.
  const auto lowered = asciiLower(name);
  for (const auto& [known, key] : kKeyNames) {
    if (known == lowered) return key;
  }
  return nullptr;
}

}  // namespace ovrin::browser
