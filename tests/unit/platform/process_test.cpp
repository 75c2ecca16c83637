/*
 * Starts real /bin/sh children through Process and checks how they are stopped, what exit status
 * they report, and where their input and output go. The fixture gives each test a fresh folder
 * holding the log, and shell() sends the script's output there. Tests that depend on the script's
 * progress wait for a marker in that log before they act, because the child runs concurrently.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/unique_fd.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace ovrin::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class ProcessTest : public ::testing::Test {
 protected:
  // The folder is made here, not in a constructor, because ASSERT_TRUE returns from the function
  // it is in and so needs a void one.
  void SetUp() override {
    auto dir = test::TempDir::Create("ovrin-process-test-");
    ASSERT_TRUE(dir) << dir.error().Message();
    dir_.emplace(std::move(*dir));
  }

  std::filesystem::path logFile() const { return dir_->Path() / "out.log"; }
  std::string logText() const { return readFile(logFile()).value_or(""); }

  // /bin/sh -c script, its output in logFile().
  Process shell(std::string script, decltype(Command::env) env = {}) {
    auto process = Process::Start({
        .program = "/bin/sh",
        .args = {"-c", std::move(script)},
        .env = std::move(env),
        .logFile = logFile(),
    });
    // Throws because ASSERT macros can't be used in a function that returns a value; GoogleTest
    // reports the exception as a failure of the test.
    if (!process) throw std::runtime_error(process.error().Message());
    return std::move(*process);
  }

  // Scripts print a marker once they reached the state a test needs.
  bool logShows(std::string_view marker) const {
    return test::waitUntil([&] { return logText().find(marker) != std::string::npos; }, 20s);
  }

  std::optional<test::TempDir> dir_;
};

TEST_F(ProcessTest, StopEndsTheProgramWithSigtermAndIsIdempotent) {
  Process process = shell("sleep 60");
  EXPECT_TRUE(process.Running());

  // A grace far beyond what SIGTERM needs: ending with SIGKILL would show it was not sent.
  process.Stop(30s);
  EXPECT_FALSE(process.Running());
  // Death by a signal is reported the way a shell does it: 128 + 15 = 143 for SIGTERM. A zero wait
  // is enough because Stop has already seen the program end.
  EXPECT_EQ(process.WaitExit(0ms), 128 + SIGTERM);

  process.Stop(30s);
  EXPECT_EQ(process.WaitExit(0ms), 128 + SIGTERM);
}

TEST_F(ProcessTest, StopEscalatesToSigkillWhenSigtermIsIgnored) {
  Process process = shell("trap '' TERM; echo ready; sleep 60");
  // Without this wait Stop could send SIGTERM before the trap is set, and the shell would end with
  // 143 instead of 137.
  ASSERT_TRUE(logShows("ready"));

  process.Stop(100ms);
  EXPECT_EQ(process.WaitExit(0ms), 128 + SIGKILL);
}

TEST_F(ProcessTest, StopLeavesNoMemberOfTheGroup) {
  // The grandchild ignores SIGTERM and outlives the shell, so only the
  // group-wide SIGKILL ends it.
  Process process = shell("trap '' TERM; sleep 60 & trap - TERM; echo started; wait");
  ASSERT_TRUE(logShows("started"));
  // The pid is kept before Stop because it doubles as the process group id in the check below.
  pid_t group = process.PID();

  process.Stop(30s);
  EXPECT_EQ(process.WaitExit(0ms), 128 + SIGTERM);
  errno = 0;
  // Signal 0 delivers nothing and only tests for existence, and a negative pid addresses the whole
  // group. ESRCH then means that no member is left.
  EXPECT_EQ(::kill(-group, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(ProcessTest, ReportsExitCodeEnvironmentAndOutput) {
  Process process = shell("echo \"out $OVRIN_TEST_VALUE\"; echo err >&2; exit 3", {{"OVRIN_TEST_VALUE", "42"}});

  EXPECT_EQ(process.WaitExit(20s), 3);
  EXPECT_FALSE(process.Running());
  EXPECT_THAT(logText(), HasSubstr("out 42\n"));
  EXPECT_THAT(logText(), HasSubstr("err\n"));
}

TEST_F(ProcessTest, GivenDescriptorsAreTheProgramsInputAndOutputAndItsErrorsStillReachTheLog) {
  int toProgram[2], fromProgram[2];
  ASSERT_EQ(::pipe2(toProgram, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromProgram, O_CLOEXEC), 0);
  UniqueFD writeEnd(toProgram[1]), readEnd(fromProgram[0]);
  auto process = Process::Start({.program = "/bin/sh",
                                 .args = {"-c", "read line; echo \"got $line\"; echo err >&2"},
                                 .logFile = logFile(),
                                 .input = toProgram[0],
                                 .output = fromProgram[1]});
  ::close(toProgram[0]);
  ::close(fromProgram[1]);
  // Checked only after both child ends are closed, so a failed start doesn't leave them open.
  ASSERT_TRUE(process) << process.error().Message();

  ASSERT_EQ(::write(writeEnd.Get(), "hi\n", 3), 3);
  writeEnd.Reset();
  // Waiting before reading can't block the program: its 7 bytes of output fit in the pipe's
  // buffer.
  EXPECT_EQ(process->WaitExit(20s), 0);
  char out[32] = {};
  const auto got = ::read(readEnd.Get(), out, sizeof out);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(got)), "got hi\n");
  // An exact match, so standard output must have gone to the pipe and not to the log as well.
  EXPECT_EQ(logText(), "err\n");
}

TEST_F(ProcessTest, DescriptorsWithoutCloseOnExecDoNotLeak) {
  UniqueFD inheritable(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(inheritable);

  // The shell exits with 0 whichever word it prints, so the log text decides the test.
  Process process = shell(fmt::format("test -e /proc/self/fd/{} && echo leaked || echo clean", inheritable.Get()));
  EXPECT_EQ(process.WaitExit(20s), 0);
  EXPECT_THAT(logText(), HasSubstr("clean"));
}

TEST_F(ProcessTest, MissingProgramIsAnError) {
  auto process = Process::Start({.program = dir_->Path() / "no-such-program"});

  ASSERT_FALSE(process);
  EXPECT_THAT(process.error().Message(), HasSubstr("no-such-program"));
  EXPECT_THAT(process.error().Message(), HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace ovrin::platform
