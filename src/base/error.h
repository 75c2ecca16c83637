#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/json/object.hpp>

namespace ovrin {

class Error;

// What an error is, beyond its text: callers test for a kind anywhere in the
// chain with is<Kind>() and read its data with as<Kind>(). A kind that agents
// or files see as JSON provides that form itself.
class ErrorKind {
 public:
  virtual ~ErrorKind() = default;
  // The JSON form of an error whose own kind is this one; none by default.
  virtual std::optional<boost::json::object> JSON(const Error& self) const;
};

// A failure of the network under whatever spoke over it.
struct NetworkError : ErrorKind {
  explicit NetworkError(bool timedOut = false) : timeout(timedOut) {}
  bool timeout;  // gave up waiting, as opposed to failing outright
};

// A failure as a value: a message, an optional kind and an optional cause.
// Wrapping writes "prefix: cause" and keeps the cause, so kinds stay visible
// through every layer that adds context.
class Error {
 public:
  explicit Error(std::string message);
  Error(std::string message, std::shared_ptr<const ErrorKind> kind);

  // An error of the given kind.
  template <class Kind, class... Args>
  static Error Of(std::string message, Args&&... args) {
    return Error(std::move(message), std::make_shared<const Kind>(std::forward<Args>(args)...));
  }

  // "prefix: cause", keeping the cause.
  static Error Wrap(std::string_view prefix, Error cause);
  // A message of the caller's making that embeds the cause's text somewhere,
  // keeping the cause (a format with the cause in the middle or at the end).
  static Error WithCause(std::string message, Error cause);
  // The same, with a kind of its own on the new link.
  static Error WithCause(std::string message, std::shared_ptr<const ErrorKind> kind, Error cause);

  const std::string& Message() const { return message_; }
  const Error* Cause() const { return cause_.get(); }
  const ErrorKind* Kind() const { return kind_.get(); }

  // The JSON form of this link's own kind; a wrapper does not inherit it.
  std::optional<boost::json::object> JSON() const;

 private:
  std::string message_;
  std::shared_ptr<const ErrorKind> kind_;
  std::shared_ptr<const Error> cause_;
};

// The first link of the chain whose kind is Kind, or null.
template <class Kind>
const Kind* as(const Error& err) {
  for (const Error* link = &err; link != nullptr; link = link->Cause()) {
    if (const auto* kind = dynamic_cast<const Kind*>(link->Kind())) return kind;
  }
  return nullptr;
}

template <class Kind>
bool is(const Error& err) {
  return as<Kind>(err) != nullptr;
}

// A value or the failure that took its place. Dropping one unread is a
// compile error: a failure must be handled or passed on, or dropped with a
// (void) that says so.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  using std::expected<T, Error>::operator=;
  Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> fail(Error err) { return std::unexpected<Error>(std::move(err)); }
inline std::unexpected<Error> fail(std::string message) { return fail(Error(std::move(message))); }

}  // namespace ovrin

// Evaluates a Result; on failure returns its error from the enclosing
// function, otherwise yields the value.
#define TRY(expr)                                                              \
  __extension__({                                                              \
    auto ovrin_try_result_ = (expr);                                           \
    if (!ovrin_try_result_) return ::ovrin::fail(std::move(ovrin_try_result_).error()); \
    std::move(ovrin_try_result_).value();                                      \
  })

// TRY with context: on failure returns "prefix: cause", keeping the cause.
#define TRY_WRAP(expr, prefix)                                                                  \
  __extension__({                                                                               \
    auto ovrin_try_result_ = (expr);                                                            \
    if (!ovrin_try_result_) {                                                                   \
      return ::ovrin::fail(::ovrin::Error::Wrap((prefix), std::move(ovrin_try_result_).error())); \
    }                                                                                           \
    std::move(ovrin_try_result_).value();                                                       \
  })
