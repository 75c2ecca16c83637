#pragma once

#include <span>

#include "tabwright/mcp/verbs/verb_spec.h"

namespace ovrin::mcp {

// The verbs that give input to the page's elements: click, hover, type,
// select, key and upload.
std::span<const TabVerbSpec> elementVerbs();

}  // namespace ovrin::mcp
