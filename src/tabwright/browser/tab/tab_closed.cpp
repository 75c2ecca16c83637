/*
 * Makes the error for a stopped tab and its JSON form, where kind identifies it to readers.
 */
#include "tabwright/browser/tab/tab_closed.h"

#include <boost/json/object.hpp>

namespace ovrin::browser {

std::optional<boost::json::object> TabClosed::json(const Error& self) const {
  return boost::json::object{{"kind", "tab_closed"}, {"message", self.message()}};
}

Error ErrTabClosed() { return Error::of<TabClosed>("tab closed"); }

}  // namespace ovrin::browser
