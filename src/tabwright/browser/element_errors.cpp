/*
 * Builds the error for an element id that no longer resolves, keeping the id quoted in the message
 * and raw in the NoElement that json reads.
 */
#include "tabwright/browser/element_errors.h"

#include <fmt/format.h>

#include "base/quote.h"

namespace ovrin::browser {

std::optional<boost::json::object> NoElement::json(const Error& self) const {
  return boost::json::object{{"id", ID}, {"kind", "no_element"}, {"message", self.message()}};
}

Error ErrNoElement(std::string id) {
  auto message = fmt::format(
      "no element with id {} on this page; its content has changed, left the page, or the page has navigated",
      quote(id));
  // The id is moved only here, after the message has quoted it.
  return Error::of<NoElement>(std::move(message), std::move(id));
}

}  // namespace ovrin::browser
