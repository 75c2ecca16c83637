#pragma once

#include <boost/json/value.hpp>

#include "base/error.h"
#include "tabwright/config/config.h"

namespace ovrin::app {

// The settings record as the front end sees it: the field names as keys,
// Timeout as whole nanoseconds.
boost::json::value configToJSON(const config::Config& config);
// Members that are absent keep their zero value; wrong types are errors.
Result<config::Config> configFromJSON(const boost::json::value& value);

}  // namespace ovrin::app
