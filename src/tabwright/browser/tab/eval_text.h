#pragma once

#include <string>

#include <boost/json/value.hpp>

namespace ovrin::browser {

// A page value as Go's %v writes the decoded JSON: strings bare, null as
// <nil>, numbers in their shortest form, [a b] for arrays and map[k:v] with
// sorted keys for objects.
std::string evalValueText(const boost::json::value& value);

}  // namespace ovrin::browser
