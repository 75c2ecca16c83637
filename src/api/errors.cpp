/*
 * Builds each error from a kind and one fixed text, and lets wrapErr add detail behind that text.
 */
#include "api/errors.h"

#include <fmt/format.h>

namespace ovrin::api {

Error ErrInvalidRequest() { return Error::Of<InvalidRequest>("invalid request"); }
Error ErrInvalidCode() { return Error::Of<InvalidCode>("invalid or expired code"); }
Error ErrTooManyRequests() { return Error::Of<TooManyRequests>("too many requests, please try again shortly"); }
Error ErrSessionExpired() { return Error::Of<SessionExpired>("session expired, please sign in again"); }
Error ErrConnection() { return Error::Of<ConnectionError>("connection error"); }
Error ErrServer() { return Error::Of<ServerError>("server error, please try again shortly"); }

// The text is formatted before fixed is moved into the result as its cause, which carries the
// kind. With ErrInvalidCode() and "try later" it reads "invalid or expired code: try later".
Error wrapErr(Error fixed, std::string_view message) {
  auto text = fmt::format("{}: {}", fixed.Message(), message);
  return Error::WithCause(std::move(text), std::move(fixed));
}

}  // namespace ovrin::api
