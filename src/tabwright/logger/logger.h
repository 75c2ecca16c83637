#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace ovrin::logger {

// The audit record of one executed action.
struct Entry {
  std::optional<std::chrono::system_clock::time_point> time = {};  // stamped by the logger
  std::string action = {};
  std::string target = {};
  std::string url = {};
  std::string data = {};  // the id of the tab the action ran on
  std::string reason = {};
  std::optional<ovrin::Error> error = {};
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
