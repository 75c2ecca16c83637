/*
 * Renders an element as text for success reports and for errors; the two forms differ only when
 * the element has no name.
 */
#include "tabwright/browser/tab/element.h"

#include <fmt/format.h>

#include "base/quote.h"

namespace ovrin::browser {

std::string Element::String() const {
  if (name.empty()) return "ok";
  return fmt::format("{} {}", role, quote(name));
}

std::string Element::Sel() const {
  if (!name.empty()) return String();
  return fmt::format("{} [{}]", role.empty() ? "element" : role, id);
}

}  // namespace ovrin::browser
