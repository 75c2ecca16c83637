#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace ovrin::devtools {

// The error member of a DevTools reply. Two are the same error when code,
// message and data all match.
struct ProtocolError : ErrorKind {
  ProtocolError(std::int64_t code, std::string message, std::string data)
      : code(code), message(std::move(message)), data(std::move(data)) {}

  std::int64_t code;
  std::string message;
  std::string data;

  bool operator==(const ProtocolError& other) const {
    return code == other.code && message == other.message && data == other.data;
  }
};

// "{code message data}", the error's text.
Error protocolError(std::int64_t code, std::string message, std::string data);

// Whether err carries a protocol error with this message.
bool hasProtocolMessage(const Error& err, std::string_view message);

// Whether err is the browser's answer to a command it does not know (an
// older browser than the command).
bool methodUnknown(const Error& err);

// Whether err is what the browser answers while a navigation replaces the
// document an evaluation was meant for.
bool contextGone(const Error& err);

}  // namespace ovrin::devtools
