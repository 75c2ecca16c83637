#pragma once

#include <optional>

#include "base/error.h"

namespace ovrin::browser {

// A failure of the browser connection itself; callers test for it with
// is<ConnectionError>() through every wrapping.
struct ConnectionError : ErrorKind {
  std::optional<boost::json::object> JSON(const Error& self) const override;
  virtual const char* KindName() const = 0;
};

// "Chrome is not running or remote debugging is not enabled"
struct ChromeUnreachable : ConnectionError {
  const char* KindName() const override { return "chrome_unreachable"; }
};

// "Chrome rejected the connection"
struct ChromeRejected : ConnectionError {
  const char* KindName() const override { return "chrome_rejected"; }
};

inline constexpr std::string_view kChromeUnreachableText = "Chrome is not running or remote debugging is not enabled";
inline constexpr std::string_view kChromeRejectedText = "Chrome rejected the connection";

Error ErrChromeUnreachable(std::optional<Error> cause = std::nullopt);
Error ErrChromeRejected(std::optional<Error> cause = std::nullopt);

// Turns failures of the connection itself (the transport, a refused
// handshake) into the two connection errors; others pass unchanged.
Error newConnError(Error err);
Status newConnError(Status status);
template <class T>
Result<T> newConnError(Result<T> result) {
  if (result) return result;
  return fail(newConnError(std::move(result).error()));
}

}  // namespace ovrin::browser
