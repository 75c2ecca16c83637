#include "tabwright/policy/policy.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/text.h"
#include "tabwright/policy/action_names.h"
#include "tabwright/policy/deny_patterns.h"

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

}  // namespace

bool NetworkPolicy::IsEnabled() const { return !DenyList.empty() || !AllowList.empty(); }

Status NetworkPolicy::Compile() {
  denyIndex_ = {};
  allowIndex_ = {};
  TRY_WRAP(compileRules(DenyList), "deny rule");
  TRY_WRAP(compileRules(AllowList), "allow rule");
  denyIndex_ = RuleIndex(DenyList);
  allowIndex_ = RuleIndex(AllowList);
  denyPatterns_ = denyPatternsOf(DenyList);
  auto hasBodyPattern = [](const Rule& rule) { return rule.hasBodyPattern(); };
  needsBody_ = std::any_of(DenyList.begin(), DenyList.end(), hasBodyPattern) ||
               std::any_of(AllowList.begin(), AllowList.end(), hasBodyPattern);
  return {};
}

bool ActionsPolicy::IsEnabled() const { return !DenyList.empty() || !AllowList.empty(); }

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

}  // namespace ovrin::policy
