#pragma once

#include <functional>
#include <string_view>

#include <boost/json/value.hpp>

namespace ovrin::app {

// Sends an event with its one data item to the front end.
using EventEmitter = std::function<void(std::string_view name, const boost::json::value& data)>;

}  // namespace ovrin::app
