#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "devtools/element_look.h"
#include "devtools/geometry.h"
#include "devtools/page.h"

namespace ovrin::devtools {

class ElementActions;
class ElementWaits;

// What a wait does when its check is false: check again after a pause, or
// end at once with ElementNotFoundError.
enum class WaitPolicy { Poll, FailImmediately };

// A DOM element of a page, held by its remote object id, working under the
// page's context.
class Element {
 public:
  // backendNodeID is 0 when not known.
  Element(Page page, std::string objectID, std::string description, WaitPolicy policy = WaitPolicy::Poll,
          int backendNodeID = 0);

  const Page& GetPage() const { return page_; }
  const std::string& ObjectID() const { return objectID_; }
  // The node's backend id, which names it as long as it lives; 0 when not
  // known.
  int BackendNodeID() const { return backendNodeID_; }
  // The element as the browser describes it, in angle brackets: <button#ok.primary>.
  std::string String() const;

  Element WithContext(Context ctx) const;
  Element WithWaitPolicy(WaitPolicy policy) const;

  // Page::Evaluate with this element as the receiver.
  Result<boost::json::object> Evaluate(EvalOptions options) const;

  // DOM.describeNode's node.
  Result<boost::json::object> Describe(int depth, bool pierce) const;
  Result<ElementShape> Shape() const;
  Result<boost::json::value> Property(std::string_view name) const;
  Result<bool> Disabled() const;
  // What the checks before an input need, read in one call.
  Result<ElementLook> Look() const;
  Result<std::string> HTML() const;

  // Waits on the element's state, as its wait policy says.
  ElementWaits Waits() const;
  // What is done to the element: scrolled to, aimed at, focused, typed into.
  ElementActions Actions() const;

  // Cropped from the viewport, as JPEG bytes (quality 80 when 0).
  Result<std::string> Screenshot(int quality) const;
  // The box around the element in its document's viewport; fails for an
  // element with no visible shape.
  Result<ElementShape::Box> ShownBox() const;

  WaitPolicy Policy() const { return policy_; }
  // Whether a check function, called on the element, returns true.
  Result<bool> Check(std::string_view script, boost::json::array args = {}) const;

 private:

  Page page_;
  std::string objectID_;
  std::string description_;
  WaitPolicy policy_;
  int backendNodeID_;
};

}  // namespace ovrin::devtools
