#include "tabwright/policy/policy.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"
#include "tabwright/policy/action_names.h"

namespace ovrin::policy {

namespace {

std::string normalizeActionName(std::string_view name) {
  return ascii_lower(trim(name));
}

Status validateActions(const ActionsPolicy& actions) {
  for (const auto& name : actions.DenyList) {
    if (name != "*" && !isActionName(name)) {
      return fail(fmt::format("unknown action {} in actions deny list", quote(name)));
    }
  }
  for (const auto& name : actions.AllowList) {
    if (!isActionName(name)) return fail(fmt::format("unknown action {} in actions allow list", quote(name)));
  }
  return {};
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Status Policy::Validate() {
  if (!Network.IsEnabled() && !Actions.IsEnabled()) {
    return fail("policy has no rules: expected network or actions configuration");
  }
  // Allow rules alone mean "only these": everything else is denied.
  if (Network.DenyList.empty() && !Network.AllowList.empty()) Network.DenyList = {Rule{}};
  if (Actions.DenyList.empty() && !Actions.AllowList.empty()) Actions.DenyList = {"*"};

  TRY(Network.Compile());
  for (auto* list : {&Actions.DenyList, &Actions.AllowList}) {
    for (auto& name : *list) name = normalizeActionName(name);
  }
  return validateActions(Actions);
}

bool IsActionAllowed(const Policy* policy, std::string_view action) {
  if (policy == nullptr || !policy->Actions.IsEnabled()) return true;
  const auto& actions = policy->Actions;
  std::string name = ascii_lower(action);
  bool denied = contains(actions.DenyList, name) || contains(actions.DenyList, "*");
  return !denied || contains(actions.AllowList, name);
}

}  // namespace ovrin::policy
