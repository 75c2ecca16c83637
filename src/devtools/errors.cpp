/*
 * Builds the typed errors of the DevTools client, pairing a readable message with a type that
 * callers can test for. Some also carry data for handlers, such as the covering element or the
 * exception details.
 */
#include "devtools/errors.h"

#include <boost/json/serialize.hpp>

#include <fmt/format.h>

#include "base/text.h"
#include "devtools/element.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;

// A value as text: strings as they are, anything else as JSON, nothing as "".
std::string text_of(const json::value* value) {
  if (value == nullptr) return "";
  if (const auto* text = value->if_string()) return std::string(*text);
  return json::serialize(*value);
}

}  // namespace

Error reply_too_large(std::size_t size, std::size_t limit) {
  return Error::of<ReplyTooLargeError>(
      fmt::format("reply of {} is past the {} message limit", format_bytes(size), format_bytes(limit)));
}

Error element_not_found() { return Error::of<ElementNotFoundError>("cannot find element"); }

Error covered_by(const Element& covering) {
  // The error owns a copy of the covering element, so it stays usable after the caller's own is
  // gone.
  return Error::of<CoveredError>("element covered by: " + covering.String(),
                                 std::make_shared<const Element>(covering));
}

Error invisible_shape(const Element& element) {
  return Error::of<InvisibleShapeError>("element has no visible shape or outside the viewport: " + element.String());
}

Error no_pointer_events(const Element& element) {
  return Error::of<NoPointerEventsError>("element's pointer-events is none: " + element.String());
}

Error navigation_failed(std::string reason) {
  // Built before reason is moved into the error, which would leave nothing to quote.
  auto message = "navigation failed: " + reason;
  return Error::of<NavigationError>(std::move(message), std::move(reason));
}

// Prefers the thrown exception and falls back to the details' text when there is no exception
// object. An exception with the description "Error: x" and no value gives "eval js error: Error: x
// "; the separating space stays even when one side is empty.
Error eval_failed(json::object exception_details) {
  std::string description, value;
  if (const auto* exception = exception_details.if_contains("exception"); exception && exception->is_object()) {
    description = text_of(exception->as_object().if_contains("description"));
    value = text_of(exception->as_object().if_contains("value"));
  } else {
    description = text_of(exception_details.if_contains("text"));
  }
  return Error::of<EvalError>("eval js error: " + description + " " + value, std::move(exception_details));
}

Error object_not_found(std::string object_id, Error cause) {
  // Serialized as JSON so that quotes in the id are escaped: the id 42 reads {"objectId":"42"}.
  // The id is copied here because the next statement moves it.
  auto message = "cannot find object: " + json::serialize(json::object{{"objectId", object_id}});
  return Error::with_cause(std::move(message), std::make_shared<const ObjectNotFoundError>(std::move(object_id)),
                           std::move(cause));
}

}  // namespace ovrin::devtools
