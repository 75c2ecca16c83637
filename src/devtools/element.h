#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "devtools/geometry.h"
#include "devtools/page.h"

namespace ovrin::devtools {

// What a wait does when its check is false: check again after a pause, or
// end at once with ElementNotFoundError.
enum class WaitPolicy { poll, fail_immediately };

// A DOM element of a page, held by its remote object id, working under the
// page's context.
class Element {
 public:
  // backend_node_id is 0 when not known.
  Element(Page page, std::string object_id, std::string description, WaitPolicy policy = WaitPolicy::poll,
          int backend_node_id = 0);

  const Page& page() const { return page_; }
  const std::string& object_id() const { return object_id_; }
  // The node's backend id, which names it as long as it lives; 0 when not
  // known.
  int BackendNodeID() const { return backend_node_id_; }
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
  Result<std::string> HTML() const;

  Status WaitVisible() const;
  Status WaitEnabled() const;
  Status WaitWritable() const;
  // Visible, then until two shapes an interval apart are the same and no
  // script has changed its attributes or its ancestors' for unrestyled: a
  // box sampled briefly misses an element that jumps now and then.
  Status WaitStable(Clock::duration interval, Clock::duration unrestyled) const;

  Status ScrollIntoViewNoWait() const;
  Status Focus() const;
  // The point to aim at in viewport coordinates, or NoPointerEventsError,
  // InvisibleShapeError or CoveredError.
  Result<Point> Interactable() const;
  // Whether the page shows this element at a point of its viewport:
  // InvisibleShapeError or CoveredError when it does not.
  Status ShownAt(Point point) const;
  // Where its content box begins in the viewport: for an iframe, where its
  // document's coordinates start.
  Result<Point> ContentOrigin() const;
  Status SelectAllText() const;
  // Replaces the selection with text as one input, then fires input and change.
  Status Input(std::string_view text) const;
  // Selects the first option containing each text; ElementNotFoundError when
  // none matched.
  Status Select(const std::vector<std::string>& texts, bool selected) const;
  // Paths are made absolute against the working directory.
  Status SetFiles(const std::vector<std::filesystem::path>& paths) const;

  // Cropped from the viewport, as JPEG bytes (quality 80 when 0).
  Result<std::string> Screenshot(int quality) const;
  // The box around the element in its document's viewport; fails for an
  // element with no visible shape.
  Result<ElementShape::Box> ShownBox() const;

 private:
  // Evaluates a check until it holds, as the wait policy says.
  Status wait_for(std::string_view check) const;
  Result<bool> check(std::string_view script, boost::json::array args = {}) const;

  Page page_;
  std::string object_id_;
  std::string description_;
  WaitPolicy policy_;
  int backend_node_id_;
};

}  // namespace ovrin::devtools
