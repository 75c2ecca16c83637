#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::logger {

// The audit record of one executed action.
struct Entry {
  std::optional<std::chrono::system_clock::time_point> Time = {};  // stamped by the logger
  std::string Action = {};
  std::string Target = {};
  std::string URL = {};
  std::string Data = {};  // the id of the tab the action ran on
  std::string Reason = {};
  std::optional<ovrin::Error> Error = {};
};

// Where audit entries leave the tool server. Log is called from several
// group tasks at once and must not hold up the action that produced the entry.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Log(const Context& ctx, Entry entry) = 0;
  virtual Status Close() = 0;
};

}  // namespace ovrin::logger
