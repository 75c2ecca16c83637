#pragma once

#include <span>
#include <string_view>

#include "tabwright/mcp/verbs/verb_spec.h"

namespace ovrin::mcp {

// Every tab verb, in the order the tool lists them (the policy's verb list).
std::span<const TabVerbSpec> tabVerbs();
const TabVerbSpec* findTabVerb(std::string_view name);

}  // namespace ovrin::mcp
