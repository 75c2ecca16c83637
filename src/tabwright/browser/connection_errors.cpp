#include "tabwright/browser/connection_errors.h"

#include <string>

#include "devtools/transport.h"

namespace ovrin::browser {

namespace {

template <class Kind>
Error connection_error(std::string_view text, std::optional<Error> cause) {
  if (!cause) return Error(std::string(text), std::make_shared<const Kind>());
  return Error::with_cause(std::string(text), std::make_shared<const Kind>(), std::move(*cause));
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

std::optional<boost::json::object> ConnectionError::json(const Error& self) const {
  boost::json::object out;
  if (self.cause() != nullptr) out["cause"] = self.cause()->message();
  out["kind"] = kind_name();
  out["message"] = self.message();
  return out;
}

Error ErrChromeUnreachable(std::optional<Error> cause) {
  return connection_error<ChromeUnreachable>(kChromeUnreachableText, std::move(cause));
}

Error ErrChromeRejected(std::optional<Error> cause) {
  return connection_error<ChromeRejected>(kChromeRejectedText, std::move(cause));
}

// The wire's own failures come first; the texts only after, so a handshake
// refused with 403 reads as rejected before "connection refused" is looked for.
Error newConnError(Error err) {
  if (is<ConnectionError>(err)) return err;
  if (is<devtools::TransportError>(err)) return ErrChromeUnreachable(std::move(err));
  const std::string& text = err.message();
  if (contains(text, "403")) return ErrChromeRejected(std::move(err));
  if (contains(text, "connection refused") || contains(text, "Connection refused") ||
      contains(text, "use of closed network connection") || contains(text, "websocket: close")) {
    return ErrChromeUnreachable(std::move(err));
  }
  return err;
}

Status newConnError(Status status) {
  if (status) return status;
  return fail(newConnError(std::move(status).error()));
}

}  // namespace ovrin::browser
