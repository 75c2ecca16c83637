/*
 * The policy counts as enabled once either list has an entry.
 */
#include "tabwright/policy/actions_policy.h"

namespace ovrin::policy {

bool ActionsPolicy::IsEnabled() const { return !denyList.empty() || !allowList.empty(); }

}  // namespace ovrin::policy
