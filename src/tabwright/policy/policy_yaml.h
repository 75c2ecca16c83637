#pragma once

#include <string_view>

#include "base/error.h"
#include "tabwright/policy/policy.h"

namespace ovrin::policy {

// Decodes one policy, not yet validated, from YAML text. Keys match in any
// letter case and unknown keys are ignored; where a list of action names is
// expected, one string is split at its commas. Text that is not YAML fails
// as "<syntaxErrorPrefix>: <reader's message>", a value of the wrong shape
// as "parsing policy: ...".
Result<Policy> parsePolicy(std::string_view yaml, std::string_view syntaxErrorPrefix);

}  // namespace ovrin::policy
