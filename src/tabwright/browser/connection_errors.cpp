/*
 * Sorts failures of the browser connection into unreachable and rejected, and renders them as
 * JSON. newConnError judges by the kind of the error, keeps the original as the cause, and returns
 * errors of other kinds as they came.
 */
#include "tabwright/browser/connection_errors.h"

#include <string>

#include "devtools/transport.h"

namespace ovrin::browser {

namespace {

template <class Kind>
Error connectionError(std::string_view text, std::optional<Error> cause) {
  if (!cause) return Error(std::string(text), std::make_shared<const Kind>());
  return Error::WithCause(std::string(text), std::make_shared<const Kind>(), std::move(*cause));
}

}  // namespace

std::optional<boost::json::object> ConnectionError::JSON(const Error& self) const {
  boost::json::object out;
  // Without a cause the key is left out, not set to null.
  if (self.Cause() != nullptr) out["cause"] = self.Cause()->Message();
  out["kind"] = KindName();
  out["message"] = self.Message();
  return out;
}

Error ErrChromeUnreachable(std::optional<Error> cause) {
  return connectionError<ChromeUnreachable>(kChromeUnreachableText, std::move(cause));
}

Error ErrChromeRejected(std::optional<Error> cause) {
  return connectionError<ChromeRejected>(kChromeRejectedText, std::move(cause));
}

// Only what failed decides, never words in a message: texts carry page and
// user content (URLs, titles, exception messages), which may say anything.
Error newConnError(Error err) {
  // Tested first, so an error already sorted is not wrapped a second time.
  if (is<ConnectionError>(err)) return err;
  if (const auto* declined = as<devtools::HandshakeDeclined>(err)) {
    // A 403 means rejected; another status, such as 404, counts as unreachable. The status is read
    // before err, which declined points into, is moved.
    if (declined->status == 403) return ErrChromeRejected(std::move(err));
    return ErrChromeUnreachable(std::move(err));
  }
  if (is<devtools::TransportError>(err)) return ErrChromeUnreachable(std::move(err));
  return err;
}

Status newConnError(Status status) {
  if (status) return status;
  return fail(newConnError(std::move(status).error()));
}

}  // namespace ovrin::browser
