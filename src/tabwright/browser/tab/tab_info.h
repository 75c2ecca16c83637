#pragma once

#include <string>

#include <boost/json/value_from.hpp>

namespace ovrin::browser {

// One entry of the tab roster.
struct TabInfo {
  std::string prefix = {};  // the tab id
  std::string title = {};
  std::string url = {};
  bool attached = false;  // registered, with its worker running

  bool operator==(const TabInfo&) const = default;
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const TabInfo& info);

}  // namespace ovrin::browser
