#include "devtools/protocol_error.h"

#include <fmt/format.h>

namespace ovrin::devtools {

Error protocolError(std::int64_t code, std::string message, std::string data) {
  auto text = fmt::format("{{{} {} {}}}", code, message, data);
  return Error::Of<ProtocolError>(std::move(text), code, std::move(message), std::move(data));
}

bool hasProtocolMessage(const Error& err, std::string_view message) {
  const auto* protocol = as<ProtocolError>(err);
  return protocol != nullptr && protocol->message == message;
}

bool methodUnknown(const Error& err) {
  // JSON-RPC's "method not found".
  constexpr std::int64_t kMethodNotFound = -32601;
  const auto* protocol = as<ProtocolError>(err);
  return protocol != nullptr && protocol->code == kMethodNotFound;
}

bool contextGone(const Error& err) {
  return hasProtocolMessage(err, "Cannot find context with specified id") ||
         hasProtocolMessage(err, "Execution context was destroyed.") ||
         hasProtocolMessage(err, "Cannot find default execution context");
}

}  // namespace ovrin::devtools
