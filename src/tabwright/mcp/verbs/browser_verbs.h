#pragma once

#include <span>

#include "tabwright/mcp/verbs/verb_spec.h"

namespace ovrin::mcp {

// The verbs of the top-level "browser" array: list.
std::span<const BrowserVerbSpec> browserVerbs();
const BrowserVerbSpec* findBrowserVerb(std::string_view name);

}  // namespace ovrin::mcp
