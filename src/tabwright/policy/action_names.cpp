/*
 * Accepts the list verb or a tab verb by exact, case-sensitive comparison, and nothing else.
 */
#include "tabwright/policy/action_names.h"

#include <algorithm>

namespace ovrin::policy {

bool isActionName(std::string_view name) {
  return name == kListActionName ||
         std::find(kTabActionNames.begin(), kTabActionNames.end(), name) != kTabActionNames.end();
}

}  // namespace ovrin::policy
