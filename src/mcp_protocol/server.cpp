/*
 * Answers MCP messages from a list of registered tools. A body is parsed and passed to the second
 * Handle, which picks the reply by method name; tools/call runs the handler stored with the tool
 * and wraps its content as a JSON-RPC result. Handling is const and takes no lock, so tools must
 * be added before messages are handled on several threads.
 */
#include "mcp_protocol/server.h"

#include <algorithm>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "base/json_writer.h"

namespace ovrin::mcp_protocol {

namespace json = boost::json;

// The returned view points into the static version table, not at the argument, so it stays valid
// after the request is gone. An empty string matches no entry and gives the first one, which is
// why the table's order matters.
std::string_view negotiateVersion(std::string_view requested) {
  auto known = std::find(std::begin(kProtocolVersions), std::end(kProtocolVersions), requested);
  return known != std::end(kProtocolVersions) ? *known : kProtocolVersions[0];
}

namespace {

json::value contentJSON(const ToolContent& item) {
  if (item.type == ToolContent::Type::Image) {
    return json::object{{"type", "image"}, {"data", item.data}, {"mimeType", item.mimeType}};
  }
  return json::object{{"type", "text"}, {"text", item.text}};
}

// A failed tool call still becomes an ordinary result; only isError tells the client about it.
json::value resultJSON(const ToolResult& result) {
  json::array content;
  for (const auto& item : result.content) content.push_back(contentJSON(item));
  return json::object{{"content", std::move(content)}, {"isError", result.isError}};
}

std::string compact(const json::value& v) { return writeJSON(v, JSONStyle::Compact).value_or("null"); }

}  // namespace

MCPServer::MCPServer(std::string name, std::string version) : name_(std::move(name)), version_(std::move(version)) {}

// Names are not compared here. With two tools of one name, listTools shows both and callTool runs
// the one added first.
void MCPServer::AddTool(ToolDefinition definition, ToolHandler handler) {
  tools_.push_back(Tool{std::move(definition), std::move(handler)});
}

std::optional<std::string> MCPServer::Handle(std::string_view body, const Context& ctx) const {
  auto message = parseMessage(body);
  if (!message) {
    // An error of another kind has no JSON-RPC code of its own and is reported as InvalidRequest.
    // The id is null because no message was obtained to take it from.
    const auto* rpc = as<RPCError>(message.error());
    return errorReply(nullptr, rpc ? rpc->code : InvalidRequest, message.error().Message());
  }
  return Handle(*message, ctx);
}

std::optional<std::string> MCPServer::Handle(const RPCMessage& message, const Context& ctx) const {
  // This comes before the method is looked at, so a tools/call sent without an id runs no tool.
  if (message.kind != RPCMessage::Kind::Request) return std::nullopt;
  if (message.method == "initialize") return initialize(message);
  if (message.method == "ping") return resultReply(message.id, json::object{});
  if (message.method == "tools/list") return listTools(message);
  if (message.method == "tools/call") return callTool(message, ctx);
  return errorReply(message.id, MethodNotFound, fmt::format("Method not found: {}", message.method));
}

std::string MCPServer::initialize(const RPCMessage& message) const {
  // Stays empty when params is not an object or the version is absent or not a string;
  // negotiateVersion then offers the newest revision instead of failing.
  std::string_view requested;
  if (const auto* params = message.params.if_object()) {
    if (const auto* version = params->if_contains("protocolVersion"); version && version->is_string()) {
      requested = version->get_string();
    }
  }
  json::object result{
      {"protocolVersion", negotiateVersion(requested)},
      {"capabilities", json::object{{"tools", json::object{{"listChanged", false}}}}},
      {"serverInfo", json::object{{"name", name_}, {"version", version_}}},
  };
  return resultReply(message.id, result);
}

// Written by hand so that each input schema goes out byte for byte.
std::string MCPServer::listTools(const RPCMessage& message) const {
  std::string tools;
  for (const auto& tool : tools_) {
    if (!tools.empty()) tools += ',';
    // Doubled braces are fmt's escape for literal ones. Name and description are quoted and
    // escaped by compact, but inputSchema is pasted in as it stands, so it must be one complete
    // JSON value or the whole reply stops being JSON.
    tools += fmt::format(R"({{"name":{},"description":{},"inputSchema":{}}})", compact(json::string(tool.definition.name)),
                         compact(json::string(tool.definition.description)), tool.definition.inputSchema);
  }
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{{"tools":[{}]}}}})", compact(message.id), tools);
}

std::string MCPServer::callTool(const RPCMessage& message, const Context& ctx) const {
  const auto* params = message.params.if_object();
  if (params == nullptr) return errorReply(message.id, InvalidParams, "Invalid params: tools/call needs an object");
  const auto* name = params->if_contains("name");
  if (name == nullptr || !name->is_string()) {
    return errorReply(message.id, InvalidParams, "Invalid params: tools/call needs a tool name");
  }
  auto tool = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.definition.name == name->get_string(); });
  if (tool == tools_.end()) {
    return errorReply(message.id, InvalidParams, fmt::format("Unknown tool: {}", std::string_view(name->get_string())));
  }
  const auto* arguments = params->if_contains("arguments");
  // ToolCall holds references, so this null must live until the handler returns. The other
  // references point into message; a handler that needs the values later has to copy them.
  const json::value none;
  auto result = tool->handler(ctx, ToolCall{.arguments = arguments != nullptr ? *arguments : none, .params = *params});
  return resultReply(message.id, resultJSON(result));
}

}  // namespace ovrin::mcp_protocol
