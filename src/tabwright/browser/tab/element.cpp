/*
 * Words an element for success reports and for errors.
 */
#include "tabwright/browser/tab/element.h"

#include <fmt/format.h>

#include "base/quote.h"

namespace ovrin::browser {

std::string Element::String() const {
  if (Name.empty()) return "ok";
  return fmt::format("{} {}", Role, quote(Name));
}

std::string Element::Sel() const {
  if (!Name.empty()) return String();
  // With no role or name and the id a3f81c2, this gives element [a3f81c2].
  return fmt::format("{} [{}]", Role.empty() ? "element" : Role, ID);
}

}  // namespace ovrin::browser
