#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "devtools/element.h"
#include "devtools/geometry.h"

namespace ovrin::devtools {

// What is done to an element under its page's context: scrolled into view,
// aimed at, focused, typed into, an option selected, files set.
class ElementActions {
 public:
  explicit ElementActions(Element element) : element_(std::move(element)) {}

  Status ScrollIntoViewNoWait() const;
  Status Focus() const;
  // The point to aim at in viewport coordinates, or NoPointerEventsError,
  // InvisibleShapeError or CoveredError. From a look taken since the page
  // last scrolled, else from a new one.
  Result<Point> Interactable(std::optional<ElementLook> look = std::nullopt) const;
  // Whether the page shows this element at a point of its viewport:
  // InvisibleShapeError or CoveredError when it does not. The page's scroll
  // offset is asked for when not known.
  Status ShownAt(Point point, std::optional<Point> scroll = std::nullopt) const;
  // Where its content box begins in the viewport: for an iframe, where its
  // document's coordinates start.
  Result<Point> ContentOrigin() const;
  // Focused, its text selected where it can be, then replaced by text as
  // one input, firing input and change.
  Status ReplaceText(std::string_view text) const;
  // Selects the first option containing each text; ElementNotFoundError when
  // none matched.
  Status Select(const std::vector<std::string>& texts, bool selected) const;
  // Paths are made absolute against the working directory.
  Status SetFiles(const std::vector<std::filesystem::path>& paths) const;

 private:
  Element element_;
};

}  // namespace ovrin::devtools
