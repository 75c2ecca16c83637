#pragma once

#include <memory>
#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace ovrin::devtools {

class Element;

// Failures callers tell apart; test with is<>() and read with as<>().

// The caller stopped waiting (its context ended) after the command had been
// sent: the browser still carries it out. The message is the context's.
struct UnansweredError : ErrorKind {};

// A wait under the fail-immediately policy found its check false, or Select
// matched no option. "cannot find element"
struct ElementNotFoundError : ErrorKind {};
Error element_not_found();

// Another element is at the element's point. "element covered by: <desc>"
struct CoveredError : ErrorKind {
  explicit CoveredError(std::shared_ptr<const Element> covering) : element(std::move(covering)) {}
  std::shared_ptr<const Element> element;
};
Error covered_by(const Element& covering);

// "element has no visible shape or outside the viewport: <desc>"
struct InvisibleShapeError : ErrorKind {};
Error invisible_shape(const Element& element);

// "element's pointer-events is none: <desc>"
struct NoPointerEventsError : ErrorKind {};
Error no_pointer_events(const Element& element);

// "navigation failed: <reason>"
struct NavigationError : ErrorKind {
  explicit NavigationError(std::string why) : reason(std::move(why)) {}
  std::string reason;
};
Error navigation_failed(std::string reason);

// The page threw. "eval js error: <description> <value>"
struct EvalError : ErrorKind {
  explicit EvalError(boost::json::object details) : exception_details(std::move(details)) {}
  boost::json::object exception_details;
};
Error eval_failed(boost::json::object exception_details);

// The receiver of an evaluation is gone with its context. "cannot find object: <json>"
struct ObjectNotFoundError : ErrorKind {
  explicit ObjectNotFoundError(std::string id) : object_id(std::move(id)) {}
  std::string object_id;
};
Error object_not_found(std::string object_id, Error cause);

// The browser's reply was past the transport's message limit and was
// dropped; the connection goes on. "reply of <size> is past the <limit> message limit"
struct ReplyTooLargeError : ErrorKind {};
Error reply_too_large(std::size_t size, std::size_t limit);

}  // namespace ovrin::devtools
