/*
 * Validates a whole policy and answers whether an action may run. Validate fills in the implicit
 * deny-all entries before it compiles the network rules, so those entries are indexed like written
 * ones, and then normalises and checks the action names. isActionAllowed relies on that normalised
 * form.
 */
#include "tabwright/policy/policy.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"
#include "tabwright/policy/action_names.h"

namespace ovrin::policy {

namespace {

std::string normalizeActionName(std::string_view name) {
  return asciiLower(trim(name));
}

Status validateActions(const ActionsPolicy& actions) {
  for (const auto& name : actions.denyList) {
    if (name != "*" && !isActionName(name)) {
      return fail(fmt::format("unknown action {} in actions deny list", quote(name)));
    }
  }
  for (const auto& name : actions.allowList) {
    if (!isActionName(name)) return fail(fmt::format("unknown action {} in actions allow list", quote(name)));
  }
  return {};
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Status Policy::Validate() {
  if (!network.IsEnabled() && !actions.IsEnabled()) {
    return fail("policy has no rules: expected network or actions configuration");
  }
  // Allow rules alone mean "only these": everything else is denied.
  if (network.denyList.empty() && !network.allowList.empty()) network.denyList = {Rule{}};
  // Allowing only "a" turns the deny list into "*": "a" is then found in the allow list and runs,
  // while "b" is refused.
  if (actions.denyList.empty() && !actions.allowList.empty()) actions.denyList = {"*"};

  TRY(network.Compile());
  for (auto* list : {&actions.denyList, &actions.allowList}) {
    // Stored trimmed and in lower case because isActionAllowed compares whole strings with a
    // lower-cased action name.
    for (auto& name : *list) name = normalizeActionName(name);
  }
  return validateActions(actions);
}

bool isActionAllowed(const Policy* policy, std::string_view action) {
  if (policy == nullptr || !policy->actions.IsEnabled()) return true;
  const auto& actions = policy->actions;
  std::string name = asciiLower(action);
  bool denied = contains(actions.denyList, name) || contains(actions.denyList, "*");
  return !denied || contains(actions.allowList, name);
}

}  // namespace ovrin::policy
