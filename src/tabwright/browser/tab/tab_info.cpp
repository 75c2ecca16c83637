/*
 * Lets Boost.JSON's value_from turn a roster entry into an object, with capitalised keys.
 */
#include "tabwright/browser/tab/tab_info.h"

#include <boost/json/value.hpp>

namespace ovrin::browser {

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const TabInfo& info) {
  out = {{"Prefix", info.prefix}, {"Title", info.title}, {"URL", info.url}, {"Attached", info.attached}};
}

}  // namespace ovrin::browser
