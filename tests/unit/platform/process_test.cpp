/*
 * Runs real /bin/sh scripts as child processes and checks how they start, stop, exit and pass
 * data. The fixture gives each test its own temporary folder, and a script's output lands in a log
 * file there. Tests that depend on a script's progress wait for a marker in that log before they
 * signal it, and then read the exit status, where death by a signal shows as 128 plus the signal
 * number.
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
  void SetUp() override {
    auto dir = test::TempDir::create("ovrin-process-test-");
    ASSERT_TRUE(dir) << dir.error().message();
    dir_.emplace(std::move(*dir));
  }

  std::filesystem::path log_file() const { return dir_->path() / "out.log"; }
  std::string log_text() const { return read_file(log_file()).value_or(""); }

  // /bin/sh -c script, its output in log_file().
  Process shell(std::string script, decltype(Command::env) env = {}) {
    auto process = Process::start({
        .program = "/bin/sh",
        .args = {"-c", std::move(script)},
        .env = std::move(env),
        .log_file = log_file(),
    });
    // Throws because gtest's ASSERT macros need a function returning void, and this one returns
    // the Process.
    if (!process) throw std::runtime_error(process.error().message());
    return std::move(*process);
  }

  // Scripts print a marker once they reached the state a test needs.
  bool log_shows(std::string_view marker) const {
    return test::wait_until([&] { return log_text().find(marker) != std::string::npos; }, 20s);
  }

  // Optional because the folder is made in SetUp, where a failure can be reported, and not in the
  // constructor.
  std::optional<test::TempDir> dir_;
};

TEST_F(ProcessTest, StopEndsTheProgramWithSigtermAndIsIdempotent) {
  Process process = shell("sleep 60");
  EXPECT_TRUE(process.running());

  // A grace far beyond what SIGTERM needs: ending with SIGKILL would show it was not sent.
  process.stop(30s);
  EXPECT_FALSE(process.running());
  // SIGTERM is 15, so this is 143. A zero wait is enough because stop() returns after the program
  // has ended.
  EXPECT_EQ(process.wait_exit(0ms), 128 + SIGTERM);

  process.stop(30s);
  EXPECT_EQ(process.wait_exit(0ms), 128 + SIGTERM);
}

TEST_F(ProcessTest, StopEscalatesToSigkillWhenSigtermIsIgnored) {
  // An ignored signal stays ignored across fork and exec, so the sleep ignores SIGTERM as well as
  // the shell.
  Process process = shell("trap '' TERM; echo ready; sleep 60");
  // Stopping before the trap is set would let SIGTERM end the shell and give 143 instead of 137.
  ASSERT_TRUE(log_shows("ready"));

  process.stop(100ms);
  EXPECT_EQ(process.wait_exit(0ms), 128 + SIGKILL);
}

TEST_F(ProcessTest, StopLeavesNoMemberOfTheGroup) {
  // The grandchild ignores SIGTERM and outlives the shell, so only the
  // group-wide SIGKILL ends it.
  Process process = shell("trap '' TERM; sleep 60 & trap - TERM; echo started; wait");
  ASSERT_TRUE(log_shows("started"));
  pid_t group = process.pid();

  process.stop(30s);
  EXPECT_EQ(process.wait_exit(0ms), 128 + SIGTERM);
  errno = 0;
  // Signal 0 only probes, and a negative pid addresses the whole group. ESRCH means no process is
  // left in it.
  EXPECT_EQ(::kill(-group, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(ProcessTest, ReportsExitCodeEnvironmentAndOutput) {
  Process process = shell("echo \"out $OVRIN_TEST_VALUE\"; echo err >&2; exit 3", {{"OVRIN_TEST_VALUE", "42"}});

  EXPECT_EQ(process.wait_exit(20s), 3);
  EXPECT_FALSE(process.running());
  EXPECT_THAT(log_text(), HasSubstr("out 42\n"));
  EXPECT_THAT(log_text(), HasSubstr("err\n"));
}

TEST_F(ProcessTest, GivenDescriptorsAreTheProgramsInputAndOutputAndItsErrorsStillReachTheLog) {
  int to_program[2], from_program[2];
  ASSERT_EQ(::pipe2(to_program, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_program, O_CLOEXEC), 0);
  UniqueFd write_end(to_program[1]), read_end(from_program[0]);
  auto process = Process::start({.program = "/bin/sh",
                                 .args = {"-c", "read line; echo \"got $line\"; echo err >&2"},
                                 .log_file = log_file(),
                                 .input = to_program[0],
                                 .output = from_program[1]});
  ::close(to_program[0]);
  ::close(from_program[1]);
  ASSERT_TRUE(process) << process.error().message();

  ASSERT_EQ(::write(write_end.get(), "hi\n", 3), 3);
  // The program already has its full line; this drops the last write end of its input.
  write_end.reset();
  EXPECT_EQ(process->wait_exit(20s), 0);
  char out[32] = {};
  // The test closed its copy of the output's write end above, so a program that printed nothing
  // would give 0 here rather than block.
  const auto got = ::read(read_end.get(), out, sizeof out);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(got)), "got hi\n");
  // An exact match, unlike the other log checks: standard output must have gone to the pipe and
  // not to the log.
  EXPECT_EQ(log_text(), "err\n");
}

TEST_F(ProcessTest, DescriptorsWithoutCloseOnExecDoNotLeak) {
  // Opened without O_CLOEXEC on purpose, so a plain fork and exec would hand it to the program.
  UniqueFd inheritable(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(inheritable);

  // Both branches exit with 0, so the log text is what tells them apart.
  Process process = shell(fmt::format("test -e /proc/self/fd/{} && echo leaked || echo clean", inheritable.get()));
  EXPECT_EQ(process.wait_exit(20s), 0);
  EXPECT_THAT(log_text(), HasSubstr("clean"));
}

TEST_F(ProcessTest, MissingProgramIsAnError) {
  auto process = Process::start({.program = dir_->path() / "no-such-program"});

  ASSERT_FALSE(process);
  EXPECT_THAT(process.error().message(), HasSubstr("no-such-program"));
  EXPECT_THAT(process.error().message(), HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace ovrin::platform
