#pragma once

#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace ovrin::browser {

// No element has the id on the page any more. "no element with id %q on
// this page; its content has changed, left the page, or the page has navigated"
struct NoElement : ErrorKind {
  explicit NoElement(std::string id) : ID(std::move(id)) {}
  std::optional<boost::json::object> json(const Error& self) const override;

  std::string ID;
};

Error ErrNoElement(std::string id);

}  // namespace ovrin::browser
