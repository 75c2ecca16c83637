/*
 * Builds the account service's fixed errors, each tagged with the kind callers test for, and adds
 * detail to one while keeping it as the cause.
 */
#include "api/errors.h"

#include <fmt/format.h>

namespace ovrin::api {

Error ErrInvalidRequest() { return Error::of<InvalidRequest>("invalid request"); }
Error ErrInvalidCode() { return Error::of<InvalidCode>("invalid or expired code"); }
Error ErrTooManyRequests() { return Error::of<TooManyRequests>("too many requests, please try again shortly"); }
Error ErrSessionExpired() { return Error::of<SessionExpired>("session expired, please sign in again"); }
Error ErrConnection() { return Error::of<ConnectionError>("connection error"); }
Error ErrServer() { return Error::of<ServerError>("server error, please try again shortly"); }

Error wrapErr(Error fixed, std::string_view message) {
  // Formatted first, because the next line moves fixed away; the message "bad email" gives
  // "invalid request: bad email".
  auto text = fmt::format("{}: {}", fixed.message(), message);
  return Error::with_cause(std::move(text), std::move(fixed));
}

}  // namespace ovrin::api
