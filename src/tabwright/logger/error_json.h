#pragma once

#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"

namespace ovrin::logger {

// The error as audit entries carry it: its own JSON form, else its kind and
// message.
boost::json::object errorJSON(const Error& err);

// "timeout", "canceled", "network" or "other", looked for through the chain.
std::string errorKind(const Error& err);

}  // namespace ovrin::logger
