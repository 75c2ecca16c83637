#pragma once

#include <string>

#include <boost/json/object.hpp>

#include "base/error.h"
#include "tabwright/logger/logger.h"

namespace ovrin::logger {

// The entry as the activity log reads it: ts, action_name, then target, url,
// data, reason and error, each left out when empty.
boost::json::object EntryJSON(const Entry& entry);
Result<std::string> MarshalJSON(const Entry& entry);

// "timeout", "canceled", "network" or "other", looked for through the chain.
std::string errorKind(const Error& err);

// RFC 3339 in UTC with the fraction's trailing zeros dropped.
std::string formatRFC3339Nano(std::chrono::system_clock::time_point time);

}  // namespace ovrin::logger
