/*
 * Joins several policies by concatenating their rule lists in input order and validating the
 * result. Only the first policy's version is carried over; the description and path of the merged
 * policy stay empty.
 */
#include "tabwright/policy/merge.h"

namespace ovrin::policy {

namespace {

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

Result<PolicyPtr> merge(const std::vector<PolicyPtr>& policies) {
  if (policies.empty()) return fail("no policies to merge");
  if (policies.size() == 1) return policies.front();

  Policy merged;
  merged.version = policies.front()->version;
  std::size_t deny = 0, allow = 0;
  for (const auto& policy : policies) {
    deny += policy->network.denyList.size();
    allow += policy->network.allowList.size();
  }
  merged.network.denyList.reserve(deny);
  merged.network.allowList.reserve(allow);
  for (const auto& policy : policies) {
    append(merged.network.denyList, policy->network.denyList);
    append(merged.network.allowList, policy->network.allowList);
    append(merged.actions.denyList, policy->actions.denyList);
    append(merged.actions.allowList, policy->actions.allowList);
  }
  // The joined lists have no index yet, and judging refuses rules that are not indexed, so this
  // must run before the policy becomes const.
  TRY_WRAP(merged.Validate(), "merged policy");
  return std::make_shared<const Policy>(std::move(merged));
}

}  // namespace ovrin::policy
