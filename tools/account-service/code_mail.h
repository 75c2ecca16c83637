#pragma once

#include <chrono>
#include <string>

#include "base/error.h"

namespace ovrin::account_service {

// The mail that carries a sign-in code.
struct CodeMail {
  std::string from;
  std::string to;
  std::string code;
  std::chrono::seconds lifetime;
  std::chrono::system_clock::time_point date;
  std::string messageID;  // "<unique@domain>"
};

// The message as SMTP sends it: its header fields and a short plain-text
// body, every line ending in CRLF. Fails for an address or id with a line
// break, which would let it write header fields of its own.
Result<std::string> composeCodeMail(const CodeMail& mail);

}  // namespace ovrin::account_service
