/*
 * Builds chains of errors in which each link has its own message and optional kind and shares
 * ownership of its cause, so copies of an error point to the same causes.
 */
#include "base/error.h"

namespace ovrin {

std::optional<boost::json::object> ErrorKind::JSON(const Error&) const { return std::nullopt; }

Error::Error(std::string message) : message_(std::move(message)) {}

Error::Error(std::string message, std::shared_ptr<const ErrorKind> kind)
    : message_(std::move(message)), kind_(std::move(kind)) {}

Error Error::Wrap(std::string_view prefix, Error cause) {
  std::string message;
  // The 2 is for ": ". The cause's text must be copied before the cause is moved into the new
  // link.
  message.reserve(prefix.size() + 2 + cause.Message().size());
  message.append(prefix).append(": ").append(cause.Message());
  return WithCause(std::move(message), std::move(cause));
}

Error Error::WithCause(std::string message, Error cause) {
  // With a null kind this link has no JSON form, and as<Kind>() passes over it to the cause.
  return WithCause(std::move(message), nullptr, std::move(cause));
}

Error Error::WithCause(std::string message, std::shared_ptr<const ErrorKind> kind, Error cause) {
  Error err(std::move(message), std::move(kind));
  err.cause_ = std::make_shared<const Error>(std::move(cause));
  return err;
}

std::optional<boost::json::object> Error::JSON() const {
  if (!kind_) return std::nullopt;
  return kind_->JSON(*this);
}

}  // namespace ovrin
