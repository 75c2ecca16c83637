#pragma once

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "base/error.h"

namespace ovrin::mcp_protocol {

// JSON-RPC 2.0 error codes.
enum RpcErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
};

// A JSON-RPC failure that is answered to the peer as an error object.
struct RpcError : ErrorKind {
  int code;
  explicit RpcError(int c) : code(c) {}
};

Error rpc_error(int code, std::string message);

// One incoming message, classified.
struct RpcMessage {
  enum class Kind { request, notification, response };
  Kind kind = Kind::request;
  boost::json::value id;      // string or number, echoed exactly; null for notifications
  std::string method;          // empty for responses
  boost::json::value params;   // null when absent
};

// Parses one message body. Text that is not JSON gives kParseError; JSON of
// the wrong shape (a batch, a missing or non-string method, an id that is
// neither string nor number) gives kInvalidRequest.
Result<RpcMessage> parse_message(std::string_view body);

// The JSON texts of a result and of an error reply. The id is echoed as
// given; a reply to a message whose id could not be read carries null.
std::string result_reply(const boost::json::value& id, const boost::json::value& result);
std::string error_reply(const boost::json::value& id, int code, std::string_view message);

}  // namespace ovrin::mcp_protocol
