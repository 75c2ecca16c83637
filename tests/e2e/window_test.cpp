#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>

#include "platform/executables.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/ovrin_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace ovrin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An X server of the test's own (Xvfb) on a display number it picks itself;
// stopped with this object.
class PrivateDisplay {
 public:
  static Result<PrivateDisplay> Start(const fs::path& dir) {
    auto xvfb = platform::findExecutable("Xvfb");
    if (!xvfb) return fail("Xvfb is not installed (Debian package xvfb)");
    auto log = dir / "xvfb.log";
    // -displayfd 1: the display's number, once it accepts clients, on
    // standard output, which goes to the log.
    auto process = TRY(platform::Process::Start({.program = *xvfb,
                                                 .args = {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                                          "1280x1024x24"},
                                                 .env = {},
                                                 .logFile = log}));
    std::string number;
    waitUntil([&] { return !(number = displayNumber(log)).empty() || !process.Running(); }, 20s);
    if (number.empty()) return fail("Xvfb did not start: " + platform::readFile(log).value_or(""));
    return PrivateDisplay(":" + number, std::move(process));
  }

  const std::string& Name() const { return name_; }

 private:
  PrivateDisplay(std::string name, platform::Process process) : name_(std::move(name)), process_(std::move(process)) {}

  // The line of digits Xvfb writes among its warnings; empty until then.
  static std::string displayNumber(const fs::path& log) {
    std::istringstream lines(platform::readFile(log).value_or(""));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return line;
    }
    return "";
  }

  std::string name_;
  platform::Process process_;
};

// The short names of the live processes of a process group. Zombies do not
// count: where nothing reaps orphans they stay.
std::vector<std::string> runningInGroup(pid_t group) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    auto stat = platform::readFile(entry.path() / "stat");
    if (!stat) continue;
    // "pid (name) state parent group ...": the name may hold anything.
    auto open = stat->find('(');
    auto close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > stat->size()) continue;
    std::istringstream rest(stat->substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    pid_t memberOf = 0;
    if (!(rest >> state >> parent >> memberOf)) continue;
    if (memberOf == group && state != 'Z') names.push_back(stat->substr(open + 1, close - open - 1));
  }
  return names;
}

bool has(const std::vector<std::string>& names, std::string_view prefix) {
  for (const auto& name : names) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

TEST(Window, OpensOnADisplayAndEndsCleanlyOnSIGTERM) {
  if (!OVRIN_WINDOW_BUILT) GTEST_SKIP() << "this build has no desktop window (configured without WebKitGTK 4.1)";
  auto dir = TempDir::Create("ovrin-window").value();
  auto display = PrivateDisplay::Start(dir.Path());
  if (!display) GTEST_SKIP() << "no X server for the window: " << display.error().Message();
  auto home = dir.Path() / "home";
  // Only the private display: no Wayland, no accessibility bus.
  auto process = OvrinProcess::Start(OVRIN_EXECUTABLE, home, {},
                                     {{"DISPLAY", display->Name()},
                                      {"WAYLAND_DISPLAY", ""},
                                      {"GDK_BACKEND", "x11"},
                                      {"NO_AT_BRIDGE", "1"}});
  ASSERT_TRUE(process) << process.error().Message();
  const pid_t group = process->PID();

  ASSERT_TRUE(process->Ready(30s)) << process->Log();
  EXPECT_TRUE(waitUntil([&] { return process->Log().find("Ovrin's window is open") != std::string::npos; }, 30s))
      << process->Log();
  // The window's page runs in WebKit's web process, a child of the program.
  EXPECT_TRUE(waitUntil([&] { return has(runningInGroup(group), "WebKitWebProc"); }, 30s))
      << ::testing::PrintToString(runningInGroup(group));
  EXPECT_EQ(process->Log().find("running without a window:"), std::string::npos) << process->Log();
  EXPECT_EQ(process->Log().find(process->Secret()), std::string::npos) << "the secret was logged";

  EXPECT_EQ(process->Terminate(30s), 0) << process->Log();
  EXPECT_FALSE(fs::exists(home / "ui.json"));
  // WebKit's processes end with the program.
  EXPECT_TRUE(waitUntil([&] { return runningInGroup(group).empty(); }, 10s))
      << ::testing::PrintToString(runningInGroup(group));
  if (!runningInGroup(group).empty()) ::kill(-group, SIGKILL);
}

}  // namespace
}  // namespace ovrin::test
