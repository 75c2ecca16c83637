#pragma once

#include <string>
#include <string_view>

#include "mcp_protocol/server.h"

namespace ovrin::mcp {

inline constexpr std::string_view kToolName = "ovrin-browser";
// The server MCP clients are told of in initialize, over HTTP and through the
// bridge alike: fixed, and separate from the program's own version.
inline constexpr std::string_view kServerName = "Ovrin Browser";
inline constexpr std::string_view kServerVersion = "0.5.0";

// The tool's description as agents read it.
const std::string& toolDescription();

// The input schema document: two-space indentation, one array element per
// line, a final line break. Advice for agents; the binding decides.
const std::string& inputSchemaText();

mcp_protocol::ToolDefinition newOvrinBrowserTool();

}  // namespace ovrin::mcp
