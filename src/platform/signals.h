#pragma once

#include <memory>
#include <thread>

#include "base/context.h"
#include "platform/unique_fd.h"

namespace ovrin::platform {

// Turns an interrupt (Ctrl+C) or a termination request into the end of a
// context, while it lives; the default handling returns afterwards. One at a
// time per process.
class TerminationSignals {
 public:
  static Result<std::unique_ptr<TerminationSignals>> watch();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Ends when a signal arrives.
  const Context& context() const { return ended_.ctx; }

 private:
  TerminationSignals(UniqueFd read_end, UniqueFd write_end);
  void run();

  CancelableContext ended_ = with_cancel(Context::background());
  UniqueFd read_end_;
  UniqueFd write_end_;
  std::jthread thread_;
};

// From now on a write to a pipe nobody reads fails with EPIPE instead of
// ending the process (SIGPIPE is ignored; programs started later get the
// default back).
void ignore_broken_pipes();

}  // namespace ovrin::platform
