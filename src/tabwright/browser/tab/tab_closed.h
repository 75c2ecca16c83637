#pragma once

#include "base/error.h"

namespace ovrin::browser {

// The tab's worker has stopped. "tab closed"
struct TabClosed : ErrorKind {
  std::optional<boost::json::object> JSON(const Error& self) const override;
};

Error ErrTabClosed();

}  // namespace ovrin::browser
