#pragma once

#include <vector>

#include "base/error.h"
#include "tabwright/policy/policy.h"

namespace ovrin::policy {

// One policy enforcing all of the given validated ones: what any of them
// denies (explicitly or through an implicit deny-all) is blocked unless an
// allow entry of any of them allows it. A list of one is returned as it is.
Result<PolicyPtr> merge(const std::vector<PolicyPtr>& policies);

}  // namespace ovrin::policy
