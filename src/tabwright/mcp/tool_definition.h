#pragma once

#include <string>
#include <string_view>

#include "mcp_protocol/server.h"

namespace ovrin::mcp {

inline constexpr std::string_view kToolName = "ovrin-browser";

// The tool's description as agents read it.
const std::string& toolDescription();

// The input schema document: two-space indentation, one array element per
// line, a final line break. Advice for agents; the binding decides.
const std::string& inputSchemaText();

mcp_protocol::ToolDefinition newOvrinBrowserTool();

}  // namespace ovrin::mcp
