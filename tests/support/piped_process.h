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
  static Result<PipedProcess> Start(platform::Command command);

  // Writes text and a line break to its input.
  Status Send(std::string_view line);
  // The next line of its output without the line break, waiting at most limit.
  Result<std::string> Receive(std::chrono::milliseconds limit);
  // Closes our end of its input: it reads the end.
  void CloseInput() { to_.Reset(); }
  // Closes our end of its output: its next write finds no reader.
  void CloseOutput() { from_.Reset(); }

  platform::Process& Process() { return process_; }

 private:
  PipedProcess(platform::Process process, platform::UniqueFD to, platform::UniqueFD from)
      : process_(std::move(process)), to_(std::move(to)), from_(std::move(from)) {}

  platform::Process process_;
  platform::UniqueFD to_;    // its standard input
  platform::UniqueFD from_;  // its standard output
  std::string buffered_;     // read past the last line returned
};

}  // namespace ovrin::test
