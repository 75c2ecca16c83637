#pragma once

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "base/error.h"

namespace ovrin::mcp_protocol {

// JSON-RPC 2.0 error codes.
enum RPCErrorCode : int {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  InternalError = -32603,
};

// A JSON-RPC failure that is answered to the peer as an error object.
struct RPCError : ErrorKind {
  int code;
  explicit RPCError(int c) : code(c) {}
};

Error rpcError(int code, std::string message);

// One incoming message, classified.
struct RPCMessage {
  enum class Kind { Request, Notification, Response };
  Kind kind = Kind::Request;
  boost::json::value id;      // string or number, echoed exactly; null for notifications
  std::string method;          // empty for responses
  boost::json::value params;   // null when absent
};

// Parses one message body. Text that is not JSON gives ParseError; JSON of
// the wrong shape (a batch, a missing or non-string method, an id that is
// neither string nor number) gives InvalidRequest.
Result<RPCMessage> parseMessage(std::string_view body);

// The JSON texts of a result and of an error reply. The id is echoed as
// given; a reply to a message whose id could not be read carries null.
std::string resultReply(const boost::json::value& id, const boost::json::value& result);
std::string errorReply(const boost::json::value& id, int code, std::string_view message);

}  // namespace ovrin::mcp_protocol
