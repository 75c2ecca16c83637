#include "base/log.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>

#include "base/text.h"

namespace ovrin {
namespace {

void writeToStderr(std::string_view line) {
  // Only a short or interrupted write, rare for stderr, needs a second call.
  while (!line.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to report the failure
    line.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The sink and the lock that serialises lines through it.
struct LogState {
  std::mutex mu;
  LogSink sink = writeToStderr;
};

LogState& state() {
  static LogState instance;
  return instance;
}

std::string localTimePrefix() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(buffer, n);
}

}  // namespace

void logLine(std::string_view message) {
  std::string line = localTimePrefix();
  // Messages quote files' and pages' bytes; the log stays UTF-8 whatever they hold.
  line += validUTF8(std::string(message));
  if (!line.ends_with('\n')) line += '\n';
  LogState& s = state();
  std::lock_guard lock(s.mu);
  s.sink(line);
}

LogSinkOverride::LogSinkOverride(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mu);
  previous_ = std::exchange(s.sink, std::move(sink));
}

LogSinkOverride::~LogSinkOverride() {
  LogState& s = state();
  std::lock_guard lock(s.mu);
  s.sink = std::move(previous_);
}

}  // namespace ovrin
