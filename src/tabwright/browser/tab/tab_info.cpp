/*
 * Converts a roster entry to a JSON object through Boost.JSON's value_from hook, keyed by field
 * name.
 */
#include "tabwright/browser/tab/tab_info.h"

#include <boost/json/value.hpp>

namespace ovrin::browser {

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const TabInfo& info) {
  out = {{"Prefix", info.Prefix}, {"Title", info.Title}, {"URL", info.URL}, {"Attached", info.Attached}};
}

}  // namespace ovrin::browser
