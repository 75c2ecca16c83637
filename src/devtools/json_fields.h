#pragma once

#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace ovrin::devtools {

// Lenient readers of reply fields: a missing field, one of another type or a
// value that is not an object reads as null, empty, zero or an empty object.
const boost::json::value& field(const boost::json::object& object, std::string_view key);
const boost::json::value& field(const boost::json::value& object, std::string_view key);
std::string string_field(const boost::json::object& object, std::string_view key);
std::string string_field(const boost::json::value& object, std::string_view key);
double number_field(const boost::json::value& object, std::string_view key);
const boost::json::object& object_field(const boost::json::value& object, std::string_view key);
double number_of(const boost::json::value& value);
std::string string_of(const boost::json::value& value);

}  // namespace ovrin::devtools
