#include "tabwright/policy/actions_policy.h"

namespace ovrin::policy {

bool ActionsPolicy::IsEnabled() const { return !DenyList.empty() || !AllowList.empty(); }

}  // namespace ovrin::policy
