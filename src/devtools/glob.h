#pragma once

#include <string_view>

namespace ovrin::devtools {

// Whether the whole text matches a URL pattern as Fetch.enable reads it:
// '*' is any run of characters, '?' any one, a backslash makes the next
// character plain.
bool globMatch(std::string_view pattern, std::string_view text);

}  // namespace ovrin::devtools
