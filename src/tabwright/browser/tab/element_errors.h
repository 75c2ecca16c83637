#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace ovrin::browser {

// An error that names the element it concerns, so that the audit log can
// say which target failed.
struct BrowserError : ErrorKind {
  virtual const std::string& Selector() const = 0;
};

// No element has the id on the page any more. "no element with id %q on
// this page; its content has changed, left the page, or the page has navigated"
struct NoElement : ErrorKind {
  explicit NoElement(std::string id) : id(std::move(id)) {}
  std::optional<boost::json::object> JSON(const Error& self) const override;

  std::string id;
};

// A refusal that names only the element: its JSON is kind, message and selector.
struct ElementRefusal : BrowserError {
  ElementRefusal(std::string sel, std::string_view kindName) : sel(std::move(sel)), kindName(kindName) {}
  const std::string& Selector() const override { return sel; }
  std::optional<boost::json::object> JSON(const Error& self) const override;

  std::string sel;
  std::string_view kindName;  // the JSON "kind"
};

// "element not visible: %s; no visible shape or outside the viewport"
struct NotVisible : ElementRefusal {
  explicit NotVisible(std::string sel) : ElementRefusal(std::move(sel), "not_visible") {}
};

// "element not clickable: %s; pointer-events is none"
struct NoPointerEvents : ElementRefusal {
  explicit NoPointerEvents(std::string sel) : ElementRefusal(std::move(sel), "no_pointer_events") {}
};

// "element not stable: %s; position or size still changing"
struct NotStable : ElementRefusal {
  explicit NotStable(std::string sel) : ElementRefusal(std::move(sel), "not_stable") {}
};

// "element disabled: %s"
struct NotEnabled : ElementRefusal {
  explicit NotEnabled(std::string sel) : ElementRefusal(std::move(sel), "not_enabled") {}
};

// "element obscured: %s is covered by %s; dismiss the blocker first"
struct Obscured : BrowserError {
  Obscured(std::string sel, std::string blocker) : sel(std::move(sel)), blocker(std::move(blocker)) {}
  const std::string& Selector() const override { return sel; }
  std::optional<boost::json::object> JSON(const Error& self) const override;

  std::string sel;
  std::string blocker;  // empty when the covering element has no role worth naming
};

// "option not found: %q in select element %s"
struct OptionNotFound : BrowserError {
  OptionNotFound(std::string sel, std::string value) : sel(std::move(sel)), value(std::move(value)) {}
  const std::string& Selector() const override { return sel; }
  std::optional<boost::json::object> JSON(const Error& self) const override;

  std::string sel;
  std::string value;
};

// "request blocked by policy: %s %s (rule: %s)"
struct Blocked : ErrorKind {
  Blocked(std::string method, std::string url, std::string rule)
      : method(std::move(method)), url(std::move(url)), rule(std::move(rule)) {}
  std::optional<boost::json::object> JSON(const Error& self) const override;

  std::string method;
  std::string url;
  std::string rule;
};

Error ErrNoElement(std::string id);
Error ErrNotVisible(std::string sel);
Error ErrObscured(std::string sel, std::string blocker);
Error ErrNoPointerEvents(std::string sel);
Error ErrNotStable(std::string sel);
Error ErrOptionNotFound(std::string sel, std::string value);
Error ErrNotEnabled(std::string sel);
Error ErrBlocked(std::string method, std::string url, std::string rule);

// The element an error names, from the first element error in its chain;
// empty when there is none.
std::string selectorOf(const Error& err);

}  // namespace ovrin::browser
