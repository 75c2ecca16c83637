#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace ovrin {

// Writes one diagnostic line to standard error as Go's standard log does:
// "2006/01/02 15:04:05 message\n" in local time, adding the newline unless
// the message ends with one. Bytes that are not UTF-8 are written as U+FFFD.
// Each line is a single write, so lines from several threads never
// interleave.
void logLine(std::string_view message);

template <class... A>
void logf(fmt::format_string<A...> format, A&&... args) {
  logLine(fmt::format(format, std::forward<A>(args)...));
}

// Where log lines go: receives each whole line, newline included.
using LogSink = std::function<void(std::string_view line)>;

// Sends log lines to sink instead of standard error while it lives, then
// restores what was there before. Overrides nest.
class LogSinkOverride {
 public:
  explicit LogSinkOverride(LogSink sink);
  ~LogSinkOverride();
  LogSinkOverride(const LogSinkOverride&) = delete;
  LogSinkOverride& operator=(const LogSinkOverride&) = delete;

 private:
  LogSink previous_;
};

}  // namespace ovrin
