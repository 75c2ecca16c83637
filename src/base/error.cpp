/*
 * Builds error chains in which each link owns its message and shares its cause, so copying an
 * error does not copy the chain beneath it.
 */
#include "base/error.h"

namespace ovrin {

std::optional<boost::json::object> ErrorKind::json(const Error&) const { return std::nullopt; }

Error::Error(std::string message) : message_(std::move(message)) {}

Error::Error(std::string message, std::shared_ptr<const ErrorKind> kind)
    : message_(std::move(message)), kind_(std::move(kind)) {}

Error Error::wrap(std::string_view prefix, Error cause) {
  std::string message;
  message.reserve(prefix.size() + 2 + cause.message().size());
  // The text is copied before cause is moved into the new link below.
  message.append(prefix).append(": ").append(cause.message());
  return with_cause(std::move(message), std::move(cause));
}

Error Error::with_cause(std::string message, Error cause) {
  // A link without a kind is passed over by as<>(), which goes on to the cause.
  return with_cause(std::move(message), nullptr, std::move(cause));
}

Error Error::with_cause(std::string message, std::shared_ptr<const ErrorKind> kind, Error cause) {
  Error err(std::move(message), std::move(kind));
  err.cause_ = std::make_shared<const Error>(std::move(cause));
  return err;
}

std::optional<boost::json::object> Error::json() const {
  if (!kind_) return std::nullopt;
  return kind_->json(*this);
}

}  // namespace ovrin
