#include "tabwright/policy/merge.h"

namespace ovrin::policy {

namespace {

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

Result<PolicyPtr> Merge(const std::vector<PolicyPtr>& policies) {
  if (policies.empty()) return fail("no policies to merge");
  if (policies.size() == 1) return policies.front();

  Policy merged;
  merged.Version = policies.front()->Version;
  std::size_t deny = 0, allow = 0;
  for (const auto& policy : policies) {
    deny += policy->Network.DenyList.size();
    allow += policy->Network.AllowList.size();
  }
  merged.Network.DenyList.reserve(deny);
  merged.Network.AllowList.reserve(allow);
  for (const auto& policy : policies) {
    append(merged.Network.DenyList, policy->Network.DenyList);
    append(merged.Network.AllowList, policy->Network.AllowList);
    append(merged.Actions.DenyList, policy->Actions.DenyList);
    append(merged.Actions.AllowList, policy->Actions.AllowList);
  }
  TRY_WRAP(merged.Validate(), "merged policy");
  return std::make_shared<const Policy>(std::move(merged));
}

}  // namespace ovrin::policy
