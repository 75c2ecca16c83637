/*
 * Judges an action name against a validated policy's two lists, where an allow entry overrides a
 * deny.
 */
#include <algorithm>

#include "base/text.h"
#include "tabwright/policy/policy.h"

namespace ovrin::policy {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool IsActionAllowed(const Policy* policy, std::string_view action) {
  if (policy == nullptr || !policy->Actions.IsEnabled()) return true;
  const auto& actions = policy->Actions;
  // Validate leaves the listed names in lower case, so the name asked about is lowered too.
  std::string name = ascii_lower(action);
  bool denied = contains(actions.DenyList, name) || contains(actions.DenyList, "*");
  return !denied || contains(actions.AllowList, name);
}

}  // namespace ovrin::policy
