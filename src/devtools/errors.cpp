#include "devtools/errors.h"

#include <boost/json/serialize.hpp>

#include <fmt/format.h>

#include "base/text.h"
#include "devtools/element.h"

namespace ovrin::devtools {
namespace {

namespace json = boost::json;

// A value as text: strings as they are, anything else as JSON, nothing as "".
std::string textOf(const json::value* value) {
  if (value == nullptr) return "";
  if (const auto* text = value->if_string()) return std::string(*text);
  return json::serialize(*value);
}

}  // namespace

Error replyTooLarge(std::size_t size, std::size_t limit) {
  return Error::Of<ReplyTooLargeError>(
      fmt::format("reply of {} is past the {} message limit", formatBytes(size), formatBytes(limit)));
}

Error elementNotFound() { return Error::Of<ElementNotFoundError>("cannot find element"); }

Error coveredBy(const Element& covering) {
  return Error::Of<CoveredError>("element covered by: " + covering.String(),
                                 std::make_shared<const Element>(covering));
}

Error invisibleShape(const Element& element) {
  return Error::Of<InvisibleShapeError>("element has no visible shape or outside the viewport: " + element.String());
}

Error noPointerEvents(const Element& element) {
  return Error::Of<NoPointerEventsError>("element's pointer-events is none: " + element.String());
}

Error navigationFailed(std::string reason) {
  auto message = "navigation failed: " + reason;
  return Error::Of<NavigationError>(std::move(message), std::move(reason));
}

Error evalFailed(json::object exceptionDetails) {
  std::string description, value;
  if (const auto* exception = exceptionDetails.if_contains("exception"); exception && exception->is_object()) {
    description = textOf(exception->as_object().if_contains("description"));
    value = textOf(exception->as_object().if_contains("value"));
  } else {
    description = textOf(exceptionDetails.if_contains("text"));
  }
  return Error::Of<EvalError>("eval js error: " + description + " " + value, std::move(exceptionDetails));
}

Error objectNotFound(std::string objectID, Error cause) {
  auto message = "cannot find object: " + json::serialize(json::object{{"objectId", objectID}});
  return Error::WithCause(std::move(message), std::make_shared<const ObjectNotFoundError>(std::move(objectID)),
                           std::move(cause));
}

}  // namespace ovrin::devtools
