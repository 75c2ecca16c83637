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

std::vector<pid_t> processesMentioning(std::string_view text) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc()) continue;
    // Arguments are separated by NULs, which a path never contains.
    auto commandLine = platform::readFile(entry.path() / "cmdline");
    if (commandLine && commandLine->find(text) != std::string::npos) found.push_back(pid);
  }
  return found;
}

void endProcessesMentioning(std::string_view text) {
  for (pid_t pid : processesMentioning(text)) ::kill(pid, SIGKILL);
  waitUntil([&] { return processesMentioning(text).empty(); }, std::chrono::seconds(10));
}

}  // namespace ovrin::test
