#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "base/context.h"
#include "mcp_protocol/jsonrpc.h"

namespace ovrin::mcp_protocol {

// The MCP revisions this server speaks, newest first.
inline constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// The version to answer a client that asked for `requested`: its own when
// supported, else the newest.
std::string_view negotiateVersion(std::string_view requested);

// One item of a tool result's content.
struct ToolContent {
  enum class Type { Text, Image };
  Type type = Type::Text;
  std::string text;       // text items
  std::string data;       // image items: base64
  std::string mimeType;  // image items

  static ToolContent TextItem(std::string text) { return {Type::Text, std::move(text), {}, {}}; }
  static ToolContent ImageItem(std::string data, std::string mimeType) {
    return {Type::Image, {}, std::move(data), std::move(mimeType)};
  }
};

struct ToolResult {
  std::vector<ToolContent> content;
  bool isError = false;
};

struct ToolDefinition {
  std::string name;
  std::string description;
  std::string inputSchema;  // raw JSON text, sent byte for byte
};

// One tools/call: its arguments (null when absent) and the request's whole
// params (name, arguments, _meta) for a handler that forwards the call.
struct ToolCall {
  const boost::json::value& arguments;
  const boost::json::object& params;
};

// Always answers with a result; tool failures are results with isError,
// not protocol errors.
using ToolHandler = std::function<ToolResult(const Context& ctx, const ToolCall& call)>;

// The protocol side of an MCP server, independent of the transport: takes one
// message and gives the reply, if the message wants one.
class MCPServer {
 public:
  MCPServer(std::string name, std::string version);

  void AddTool(ToolDefinition definition, ToolHandler handler);

  // The reply to a message body; none for notifications and responses.
  // Text that is not a message is answered with the JSON-RPC error.
  std::optional<std::string> Handle(std::string_view body, const Context& ctx) const;
  // The same for a message already parsed.
  std::optional<std::string> Handle(const RPCMessage& message, const Context& ctx) const;

 private:
  struct Tool {
    ToolDefinition definition;
    ToolHandler handler;
  };

  std::string initialize(const RPCMessage& message) const;
  std::string listTools(const RPCMessage& message) const;
  std::string callTool(const RPCMessage& message, const Context& ctx) const;

  std::string name_;
  std::string version_;
  std::vector<Tool> tools_;
};

}  // namespace ovrin::mcp_protocol
