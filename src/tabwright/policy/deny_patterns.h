#pragma once

#include <string>
#include <vector>

#include "tabwright/policy/rule.h"

namespace ovrin::policy {

// The one pattern that pauses every request.
inline const std::vector<std::string> kEverything = {"*"};

// The Fetch URL patterns that pause every request some of these compiled
// deny rules could match (NetworkPolicy::DenyPatterns says which).
std::vector<std::string> denyPatternsOf(const std::vector<Rule>& rules);

}  // namespace ovrin::policy
