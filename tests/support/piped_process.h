#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace ovrin::test {

// A program spoken to a line at a time on its standard input and output, as
// an agent client speaks to `ovrin -mcp`; its standard error goes to the
// command's log file.
class PipedProcess {
 public:
  // command's input and output are replaced by the pipes.
  static Result<PipedProcess> start(platform::Command command);

  // Writes text and a line break to its input.
  Status send(std::string_view line);
  // The next line of its output without the line break, waiting at most limit.
  Result<std::string> receive(std::chrono::milliseconds limit);
  // Closes our end of its input: it reads the end.
  void close_input() { to_.reset(); }
  // Closes our end of its output: its next write finds no reader.
  void close_output() { from_.reset(); }

  platform::Process& process() { return process_; }

 private:
  PipedProcess(platform::Process process, platform::UniqueFd to, platform::UniqueFd from)
      : process_(std::move(process)), to_(std::move(to)), from_(std::move(from)) {}

  platform::Process process_;
  platform::UniqueFd to_;    // its standard input
  platform::UniqueFd from_;  // its standard output
  std::string buffered_;     // read past the last line returned
};

}  // namespace ovrin::test
