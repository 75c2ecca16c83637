#include "tabwright/policy/action_names.h"

#include <algorithm>
#include <array>

namespace ovrin::policy {

namespace {

constexpr std::array<std::string_view, 16> kActionNames = {
    "open", "close",  "back", "forward", "reload", "click", "hover",      "scroll",
    "type", "select", "key",  "upload",  "wait",   "eval",  "screenshot", "list",
};

}  // namespace

bool isActionName(std::string_view name) {
  return std::find(kActionNames.begin(), kActionNames.end(), name) != kActionNames.end();
}

}  // namespace ovrin::policy
