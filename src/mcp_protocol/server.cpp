/*
 * Answers MCP messages without knowing how they arrived: a body is parsed, a request is dispatched
 * by its method name, and the reply comes back as text. Registered tools sit in tools_, which both
 * listing and calling read. Handling takes no lock, so every add_tool call must be finished before
 * messages are handled on several threads.
 */
#include "mcp_protocol/server.h"

#include <algorithm>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "base/json_writer.h"

namespace ovrin::mcp_protocol {

namespace json = boost::json;

std::string_view negotiate_version(std::string_view requested) {
  // The match is exact: "2025-03-26" is echoed, while "2025-03-27" gives "2025-11-25", the first
  // entry. The returned view points into the constant array, not at the argument, so it stays
  // valid after the message is gone.
  auto known = std::find(std::begin(kProtocolVersions), std::end(kProtocolVersions), requested);
  return known != std::end(kProtocolVersions) ? *known : kProtocolVersions[0];
}

namespace {

json::value content_json(const ToolContent& item) {
  if (item.type == ToolContent::Type::image) {
    return json::object{{"type", "image"}, {"data", item.data}, {"mimeType", item.mime_type}};
  }
  return json::object{{"type", "text"}, {"text", item.text}};
}

json::value result_json(const ToolResult& result) {
  json::array content;
  for (const auto& item : result.content) content.push_back(content_json(item));
  return json::object{{"content", std::move(content)}, {"isError", result.is_error}};
}

// The "null" fallback keeps hand-written JSON well formed where this text is spliced in.
std::string compact(const json::value& v) { return write_json(v, JsonStyle::compact).value_or("null"); }

}  // namespace

McpServer::McpServer(std::string name, std::string version) : name_(std::move(name)), version_(std::move(version)) {}

void McpServer::add_tool(ToolDefinition definition, ToolHandler handler) {
  // Names should be unique: call_tool takes the first match, while list_tools lists each entry.
  tools_.push_back(Tool{std::move(definition), std::move(handler)});
}

std::optional<std::string> McpServer::handle(std::string_view body, const Context& ctx) const {
  auto message = parse_message(body);
  if (!message) {
    const auto* rpc = as<RpcError>(message.error());
    // A failed parse yields no id to echo, hence null.
    return error_reply(nullptr, rpc ? rpc->code : kInvalidRequest, message.error().message());
  }
  return handle(*message, ctx);
}

std::optional<std::string> McpServer::handle(const RpcMessage& message, const Context& ctx) const {
  // This comes before the dispatch, so a notification named "tools/call" runs no tool.
  if (message.kind != RpcMessage::Kind::request) return std::nullopt;
  if (message.method == "initialize") return initialize(message);
  if (message.method == "ping") return result_reply(message.id, json::object{});
  if (message.method == "tools/list") return list_tools(message);
  if (message.method == "tools/call") return call_tool(message, ctx);
  return error_reply(message.id, kMethodNotFound, fmt::format("Method not found: {}", message.method));
}

std::string McpServer::initialize(const RpcMessage& message) const {
  // Stays empty when the version is absent or not a string; negotiation then picks the newest
  // revision instead of refusing the client.
  std::string_view requested;
  if (const auto* params = message.params.if_object()) {
    if (const auto* version = params->if_contains("protocolVersion"); version && version->is_string()) {
      requested = version->get_string();
    }
  }
  json::object result{
      {"protocolVersion", negotiate_version(requested)},
      {"capabilities", json::object{{"tools", json::object{{"listChanged", false}}}}},
      {"serverInfo", json::object{{"name", name_}, {"version", version_}}},
  };
  return result_reply(message.id, result);
}

// Written by hand so that each input schema goes out byte for byte.
std::string McpServer::list_tools(const RpcMessage& message) const {
  std::string tools;
  for (const auto& tool : tools_) {
    if (!tools.empty()) tools += ',';
    // Name and description are quoted and escaped by compact, but the schema is inserted raw and
    // must itself be valid JSON. Doubled braces are fmt's escape for literal ones.
    tools += fmt::format(R"({{"name":{},"description":{},"inputSchema":{}}})", compact(json::string(tool.definition.name)),
                         compact(json::string(tool.definition.description)), tool.definition.input_schema);
  }
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{{"tools":[{}]}}}})", compact(message.id), tools);
}

std::string McpServer::call_tool(const RpcMessage& message, const Context& ctx) const {
  const auto* params = message.params.if_object();
  if (params == nullptr) return error_reply(message.id, kInvalidParams, "Invalid params: tools/call needs an object");
  const auto* name = params->if_contains("name");
  if (name == nullptr || !name->is_string()) {
    return error_reply(message.id, kInvalidParams, "Invalid params: tools/call needs a tool name");
  }
  auto tool = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.definition.name == name->get_string(); });
  if (tool == tools_.end()) {
    return error_reply(message.id, kInvalidParams, fmt::format("Unknown tool: {}", std::string_view(name->get_string())));
  }
  const auto* arguments = params->if_contains("arguments");
  // ToolCall holds references, so this null must live until the handler returns, and a handler
  // that needs the arguments for longer must copy them.
  const json::value none;
  auto result = tool->handler(ctx, ToolCall{.arguments = arguments != nullptr ? *arguments : none, .params = *params});
  return result_reply(message.id, result_json(result));
}

}  // namespace ovrin::mcp_protocol
