#pragma once

#include <string_view>

namespace ovrin::policy {

// Whether name is one of the 16 tool actions a policy may name (lower case).
bool isActionName(std::string_view name);

}  // namespace ovrin::policy
