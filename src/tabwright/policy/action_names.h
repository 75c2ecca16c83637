#pragma once

#include <array>
#include <string_view>

namespace ovrin::policy {

// The verbs of the tool's tab actions, in the order the tool lists them.
inline constexpr std::array<std::string_view, 15> kTabActionNames = {
    "open",   "close", "back",   "forward", "reload", "click", "hover",      "type",
    "select", "key",   "scroll", "wait",    "upload", "eval",  "screenshot",
};

// The verb of the tool's one browser action.
inline constexpr std::string_view kListActionName = "list";

// Whether name is one of the tool actions a policy may name (lower case).
bool isActionName(std::string_view name);

}  // namespace ovrin::policy
