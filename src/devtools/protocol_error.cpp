#include "devtools/protocol_error.h"

#include <fmt/format.h>

namespace ovrin::devtools {

Error protocol_error(std::int64_t code, std::string message, std::string data) {
  auto text = fmt::format("{{{} {} {}}}", code, message, data);
  return Error::of<ProtocolError>(std::move(text), code, std::move(message), std::move(data));
}

bool has_protocol_message(const Error& err, std::string_view message) {
  const auto* protocol = as<ProtocolError>(err);
  return protocol != nullptr && protocol->message == message;
}

bool method_unknown(const Error& err) {
  // JSON-RPC's "method not found".
  constexpr std::int64_t kMethodNotFound = -32601;
  const auto* protocol = as<ProtocolError>(err);
  return protocol != nullptr && protocol->code == kMethodNotFound;
}

bool context_gone(const Error& err) {
  return has_protocol_message(err, "Cannot find context with specified id") ||
         has_protocol_message(err, "Execution context was destroyed.") ||
         has_protocol_message(err, "Cannot find default execution context");
}

}  // namespace ovrin::devtools
