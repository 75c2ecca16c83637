/*
 * Builds the error that callers get once a tab's worker has stopped, and its JSON form, a fixed
 * kind beside the error's own message.
 */
#include "tabwright/browser/tab/tab_closed.h"

#include <boost/json/object.hpp>

namespace ovrin::browser {

std::optional<boost::json::object> TabClosed::JSON(const Error& self) const {
  return boost::json::object{{"kind", "tab_closed"}, {"message", self.Message()}};
}

Error ErrTabClosed() { return Error::Of<TabClosed>("tab closed"); }

}  // namespace ovrin::browser
