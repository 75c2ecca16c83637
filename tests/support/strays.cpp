#include "support/strays.h"

#include <signal.h>
#include <sys/types.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/wait.h"

namespace ovrin::test {

std::vector<pid_t> processes_mentioning(std::string_view text) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc()) continue;
    // Arguments are separated by NULs, which a path never contains.
    auto command_line = platform::read_file(entry.path() / "cmdline");
    if (command_line && command_line->find(text) != std::string::npos) found.push_back(pid);
  }
  return found;
}

void end_processes_mentioning(std::string_view text) {
  for (pid_t pid : processes_mentioning(text)) ::kill(pid, SIGKILL);
  wait_until([&] { return processes_mentioning(text).empty(); }, std::chrono::seconds(10));
}

}  // namespace ovrin::test
