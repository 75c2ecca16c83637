#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/unique_fd.h"

namespace ovrin::platform {

// What to run and where its output goes.
struct Command {
  std::filesystem::path program = {};  // run as given; PATH is not searched
  std::vector<std::string> args = {};  // after argv[0], which is the program
  // Added to our own environment, replacing variables of the same name.
  std::vector<std::pair<std::string, std::string>> env = {};
  // Stdout and stderr are appended here; empty keeps ours.
  std::filesystem::path logFile = {};
  // The program's standard input and output instead (the caller keeps its
  // own descriptors): one end of a pipe for a program spoken to on them.
  // -1: input from /dev/null, output to logFile or ours.
  int input = -1;
  int output = -1;
};

// A child program in a process group of its own, so stopping it also stops
// everything it started. The child gets SIGKILL if the thread that started
// it ends, so start long-lived programs from a thread that lives as long.
// One owner: the methods are not safe to call from several threads at once.
class Process {
 public:
  static Result<Process> Start(const Command& command);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  // Stops with the default grace.
  ~Process();

  static constexpr std::chrono::milliseconds kDefaultGrace{5000};

  // Also the id of its process group.
  pid_t PID() const { return pid_; }

  bool Running();

  // The exit code, or 128 + the signal that ended it; none if it is still
  // running after timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);

  // SIGTERM to the group, up to grace for the program to end, then SIGKILL
  // to the group; returns once the group is gone (bounded). Calling it again
  // does nothing.
  void Stop(std::chrono::milliseconds grace = kDefaultGrace);

 private:
  Process(pid_t pid, UniqueFD pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

  pid_t pid_ = -1;  // -1 once moved from
  UniqueFD pidfd_;  // readable once the program has exited
  std::optional<int> exitStatus_;
  bool stopped_ = false;
};

}  // namespace ovrin::platform
