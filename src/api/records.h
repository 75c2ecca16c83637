#pragma once

#include <chrono>
#include <string>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "base/error.h"

namespace ovrin::api {

// One entry of the user's activity log at the account service.
struct LogEntry {
  std::chrono::system_clock::time_point ts = {};
  std::string version = {};  // of the program that ran the action
  std::string actionName = {};
  std::string target = {};
  std::string url = {};
  std::string data = {};
  boost::json::object error = {};  // none when empty
};

// What POST /logs takes: an entry and the agent's reason for the action.
struct LogEntryInput : LogEntry {
  std::string reason = {};
};

// ts, version, action_name, target, url, data, error in this order; every
// member but ts and action_name left out when empty.
boost::json::object logEntryToJSON(const LogEntry& entry);
// The same, then reason, left out when empty.
boost::json::object logEntryInputToJSON(const LogEntryInput& input);

// Missing members stay empty, members of another type are errors, unknown
// ones (the service's id) are ignored.
Result<LogEntry> logEntryFromJSON(const boost::json::value& value);
Result<LogEntryInput> logEntryInputFromJSON(const boost::json::value& value);

}  // namespace ovrin::api
