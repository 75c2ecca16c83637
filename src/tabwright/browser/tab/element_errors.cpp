/*
 * Builds the errors an action on a tab can fail with, each as a readable message plus typed
 * fields. The Err functions compose the message and store the raw values in the error's kind; the
 * JSON methods later write those values beside the message, under a fixed "kind" string.
 * selectorOf goes the other way and recovers the element's description from a finished error.
 */
#include "tabwright/browser/tab/element_errors.h"

#include <fmt/format.h>

#include "base/quote.h"

namespace ovrin::browser {

// Keys are inserted in alphabetical order: the object keeps that order when written.

std::optional<boost::json::object> NoElement::JSON(const Error& self) const {
  return boost::json::object{{"id", id}, {"kind", "no_element"}, {"message", self.Message()}};
}

// Shared by the refusals that carry nothing but the element; kindName, set by each derived type's
// constructor, tells them apart.
std::optional<boost::json::object> ElementRefusal::JSON(const Error& self) const {
  return boost::json::object{{"kind", kindName}, {"message", self.Message()}, {"selector", sel}};
}

// An unknown blocker is still written, as an empty string, so the key is present either way.
std::optional<boost::json::object> Obscured::JSON(const Error& self) const {
  return boost::json::object{
      {"blocker", blocker}, {"kind", "obscured"}, {"message", self.Message()}, {"selector", sel}};
}

std::optional<boost::json::object> OptionNotFound::JSON(const Error& self) const {
  return boost::json::object{
      {"kind", "option_not_found"}, {"message", self.Message()}, {"selector", sel}, {"value", value}};
}

std::optional<boost::json::object> Blocked::JSON(const Error& self) const {
  return boost::json::object{
      {"kind", "blocked"}, {"message", self.Message()}, {"method", method}, {"rule", rule}, {"url", url}};
}

// The message is formatted first because the id is moved into the error afterwards; the other Err
// functions keep the same order. Only the message has the id quoted, the field holds it as given.
Error ErrNoElement(std::string id) {
  auto message = fmt::format(
      "no element with id {} on this page; its content has changed, left the page, or the page has navigated",
      quote(id));
  return Error::Of<NoElement>(std::move(message), std::move(id));
}

Error ErrNotVisible(std::string sel) {
  auto message = fmt::format("element not visible: {}; no visible shape or outside the viewport", sel);
  return Error::Of<NotVisible>(std::move(message), std::move(sel));
}

// An empty blocker means the covering element could not be named, and the message then says
// "another element" instead of leaving a gap.
Error ErrObscured(std::string sel, std::string blocker) {
  auto message = blocker.empty()
                     ? fmt::format("element obscured: {} is covered by another element; dismiss the blocker first", sel)
                     : fmt::format("element obscured: {} is covered by {}; dismiss the blocker first", sel, blocker);
  return Error::Of<Obscured>(std::move(message), std::move(sel), std::move(blocker));
}

Error ErrNoPointerEvents(std::string sel) {
  auto message = fmt::format("element not clickable: {}; pointer-events is none", sel);
  return Error::Of<NoPointerEvents>(std::move(message), std::move(sel));
}

Error ErrNotStable(std::string sel) {
  auto message = fmt::format("element not stable: {}; position or size still changing", sel);
  return Error::Of<NotStable>(std::move(message), std::move(sel));
}

Error ErrOptionNotFound(std::string sel, std::string value) {
  auto message = fmt::format("option not found: {} in select element {}", quote(value), sel);
  return Error::Of<OptionNotFound>(std::move(message), std::move(sel), std::move(value));
}

Error ErrNotEnabled(std::string sel) {
  auto message = fmt::format("element disabled: {}", sel);
  return Error::Of<NotEnabled>(std::move(message), std::move(sel));
}

Error ErrBlocked(std::string method, std::string url, std::string rule) {
  auto message = fmt::format("request blocked by policy: {} {} (rule: {})", method, url, rule);
  return Error::Of<Blocked>(std::move(message), std::move(method), std::move(url), std::move(rule));
}

// Works for the kinds derived from BrowserError. NoElement and Blocked are not among them, so an
// error made only of those gives an empty string.
std::string selectorOf(const Error& err) {
  const auto* named = as<BrowserError>(err);
  return named ? named->Selector() : std::string();
}

}  // namespace ovrin::browser
