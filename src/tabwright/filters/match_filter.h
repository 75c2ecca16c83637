#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ovrin::filters {

// The lines of text in which the pattern (RE2 syntax, case-sensitive unless
// it says otherwise) finds a match, each line matched on its own so that ^
// and $ anchor at its ends. An empty pattern keeps the text.
Result<std::string> applyMatch(std::string_view text, std::string_view pattern);

}  // namespace ovrin::filters
