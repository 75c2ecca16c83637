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
Error elementNotFound();

// Another element is at the element's point. "element covered by: <desc>"
struct CoveredError : ErrorKind {
  explicit CoveredError(std::shared_ptr<const Element> covering) : element(std::move(covering)) {}
  std::shared_ptr<const Element> element;
};
Error coveredBy(const Element& covering);

// "element has no visible shape or outside the viewport: <desc>"
struct InvisibleShapeError : ErrorKind {};
Error invisibleShape(const Element& element);

// "element's pointer-events is none: <desc>"
struct NoPointerEventsError : ErrorKind {};
Error noPointerEvents(const Element& element);

// "navigation failed: <reason>"
struct NavigationError : ErrorKind {
  explicit NavigationError(std::string why) : reason(std::move(why)) {}
  std::string reason;
};
Error navigationFailed(std::string reason);

// The page threw. "eval js error: <description> <value>"
struct EvalError : ErrorKind {
  explicit EvalError(boost::json::object details) : exceptionDetails(std::move(details)) {}
  boost::json::object exceptionDetails;
};
Error evalFailed(boost::json::object exceptionDetails);

// The receiver of an evaluation is gone with its context. "cannot find object: <json>"
struct ObjectNotFoundError : ErrorKind {
  explicit ObjectNotFoundError(std::string id) : objectID(std::move(id)) {}
  std::string objectID;
};
Error objectNotFound(std::string objectID, Error cause);

// The browser's reply was past the transport's message limit and was
// dropped; the connection goes on. "reply of <size> is past the <limit> message limit"
struct ReplyTooLargeError : ErrorKind {};
Error replyTooLarge(std::size_t size, std::size_t limit);

}  // namespace ovrin::devtools
