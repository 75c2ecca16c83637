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
  static Result<std::unique_ptr<TerminationSignals>> Watch();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Ends when a signal arrives.
  const Context& GetContext() const { return ended_.ctx; }

 private:
  TerminationSignals(UniqueFD readEnd, UniqueFD writeEnd);
  void run();

  CancelableContext ended_ = withCancel(Context::Background());
  UniqueFD readEnd_;
  UniqueFD writeEnd_;
  std::jthread thread_;
};

// From now on a write to a pipe nobody reads fails with EPIPE instead of
// ending the process (SIGPIPE is ignored; programs started later get the
// default back).
void ignoreBrokenPipes();

}  // namespace ovrin::platform
