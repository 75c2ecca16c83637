#pragma once

#include <string_view>

#include "base/error.h"

namespace ovrin::mcp {

// What a group returns about its page after its actions.
enum class OutputKind { Snapshot, Markdown, HTML, None };

// The kind an "output" names, or the fault naming what it may be.
Result<OutputKind> outputKindOf(std::string_view name);
std::string_view outputName(OutputKind kind);

}  // namespace ovrin::mcp
