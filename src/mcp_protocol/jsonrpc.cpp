/*
 * Turns message text into a classified RPCMessage and builds the JSON text of replies.
 * parseMessage checks the shape first, then sorts by which of "id" and "method" are present; a
 * failure there is an RPCError whose code the caller can pass on to errorReply. Both reply
 * builders go through write, so they share its compact form and its fallback text.
 */
#include "mcp_protocol/jsonrpc.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include "base/json_writer.h"

namespace ovrin::mcp_protocol {

namespace json = boost::json;

namespace {

// Deep enough for any tool argument an agent sends, shallow enough that a
// hostile body cannot exhaust the stack.
constexpr std::size_t kMaxDepth = 64;

// Null, booleans, arrays and objects are refused, so an explicit "id": null is an error and not a
// notification.
bool validID(const json::value& id) { return id.is_string() || id.is_int64() || id.is_uint64() || id.is_double(); }

std::string write(const json::object& reply) {
  // Only strings, numbers and already-parsed values: writing cannot fail.
  return writeJSON(reply, JSONStyle::Compact).value_or(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32603,"message":"internal error"}})");
}

}  // namespace

Error rpcError(int code, std::string message) { return Error::Of<RPCError>(std::move(message), code); }

Result<RPCMessage> parseMessage(std::string_view body) {
  json::parse_options options;
  options.max_depth = kMaxDepth;
  std::error_code ec;
  json::value parsed = json::parse(body, ec, {}, options);
  if (ec) return fail(rpcError(ParseError, "Parse error: " + ec.message()));
  if (!parsed.is_object()) return fail(rpcError(InvalidRequest, "Invalid Request: a message is one JSON object"));

  const auto& object = parsed.get_object();
  const auto* version = object.if_contains("jsonrpc");
  if (version == nullptr || !version->is_string() || version->get_string() != "2.0") {
    return fail(rpcError(InvalidRequest, "Invalid Request: \"jsonrpc\" must be \"2.0\""));
  }
  RPCMessage message;
  const auto* id = object.if_contains("id");
  const auto* method = object.if_contains("method");
  if (id != nullptr && !validID(*id)) {
    return fail(rpcError(InvalidRequest, "Invalid Request: \"id\" must be a string or a number"));
  }
  if (method == nullptr) {
    // Without a method the message can only be a response, which needs an id and a result or an
    // error: {"jsonrpc":"2.0","id":7,"result":{}} passes, the same text without "result" does not.
    // The test also guards the dereference of id below.
    if (id == nullptr || (!object.contains("result") && !object.contains("error"))) {
      return fail(rpcError(InvalidRequest, "Invalid Request: \"method\" is missing"));
    }
    message.kind = RPCMessage::Kind::Response;
    message.id = *id;
    return message;
  }
  if (!method->is_string()) return fail(rpcError(InvalidRequest, "Invalid Request: \"method\" must be a string"));
  message.method = std::string(method->get_string());
  // Presence decides, not value: "id": 0 or "id": "" still makes a request.
  message.kind = id != nullptr ? RPCMessage::Kind::Request : RPCMessage::Kind::Notification;
  if (id != nullptr) message.id = *id;
  // The type of params is not checked here, so whoever reads it must test its shape first.
  if (const auto* params = object.if_contains("params")) message.params = *params;
  return message;
}

std::string resultReply(const json::value& id, const json::value& result) {
  return write(json::object{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string errorReply(const json::value& id, int code, std::string_view message) {
  return write(json::object{{"jsonrpc", "2.0"}, {"id", id}, {"error", json::object{{"code", code}, {"message", message}}}});
}

}  // namespace ovrin::mcp_protocol
