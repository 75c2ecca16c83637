#pragma once

#include <string_view>

#include "devtools/keyboard.h"

namespace ovrin::browser {

// The key an agent names ("Enter", "ArrowDown", ...), matched without
// regard to letter case; null for a name outside the table.
const devtools::Key* keyByName(std::string_view name);

}  // namespace ovrin::browser
