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
std::string stringField(const boost::json::object& object, std::string_view key);
std::string stringField(const boost::json::value& object, std::string_view key);
double numberField(const boost::json::value& object, std::string_view key);
// True only for the boolean true.
bool boolField(const boost::json::value& object, std::string_view key);
const boost::json::object& objectField(const boost::json::value& object, std::string_view key);
double numberOf(const boost::json::value& value);
std::string stringOf(const boost::json::value& value);

}  // namespace ovrin::devtools
