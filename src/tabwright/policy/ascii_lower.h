#pragma once

#include <string>
#include <string_view>

namespace ovrin::policy {

// text with A-Z lowered and every other byte kept, whatever the locale: how
// keys and action names are compared.
std::string asciiLower(std::string_view text);

}  // namespace ovrin::policy
