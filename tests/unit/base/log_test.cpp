#include "base/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ovrin {
namespace {

// The shape of the date and time prefix; '0' stands for any digit.
constexpr std::string_view kPrefixShape = "0000/00/00 00:00:00 ";

bool hasTimePrefix(std::string_view line) {
  if (line.size() < kPrefixShape.size()) return false;
  for (std::size_t i = 0; i < kPrefixShape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kPrefixShape[i] == '0' ? !digit : line[i] != kPrefixShape[i]) return false;
  }
  return true;
}

// The text after the date and time prefix, or the whole line if it has none.
std::string afterPrefix(std::string_view line) {
  return std::string(hasTimePrefix(line) ? line.substr(kPrefixShape.size()) : line);
}

// Every line the sink receives, one entry per call.
struct CapturedLines {
  std::vector<std::string> lines;
  LogSinkOverride override{[this](std::string_view line) { lines.emplace_back(line); }};
};

struct LineCase {
  std::string message;
  std::string written;  // after the prefix
};

TEST(Log, WritesEachMessageAsOneDatedLine) {
  const LineCase cases[] = {
      {"hello", "hello\n"},
      {"", "\n"},
      {"already ends\n", "already ends\n"},
      {"first\nsecond", "first\nsecond\n"},
      // A corrupt file's or a page's bytes quoted in a message.
      {"bad \xFF byte", "bad \uFFFD byte\n"},
      {"cut \xE2\x82 and overlong \xC0\xAF", "cut \uFFFD\uFFFD and overlong \uFFFD\uFFFD\n"},
      {"kept \u20AC \U0001F600", "kept \u20AC \U0001F600\n"},
  };
  for (const auto& c : cases) {
    CapturedLines captured;
    logLine(c.message);
    ASSERT_EQ(captured.lines.size(), 1u) << c.message;
    EXPECT_TRUE(hasTimePrefix(captured.lines[0])) << captured.lines[0];
    EXPECT_EQ(afterPrefix(captured.lines[0]), c.written);
  }
}

TEST(Log, LogfFormatsItsArguments) {
  CapturedLines captured;
  logf("tab {} of {}", 2, "abc");
  ASSERT_EQ(captured.lines.size(), 1u);
  EXPECT_EQ(afterPrefix(captured.lines[0]), "tab 2 of abc\n");
}

TEST(Log, OverridesNestAndRestore) {
  CapturedLines outer;
  {
    CapturedLines inner;
    logLine("inner");
    EXPECT_EQ(inner.lines.size(), 1u);
  }
  logLine("outer");
  ASSERT_EQ(outer.lines.size(), 1u);
  EXPECT_EQ(afterPrefix(outer.lines[0]), "outer\n");
}

// Points standard error at a pipe for its lifetime.
class StderrCapture {
 public:
  StderrCapture() {
    EXPECT_EQ(::pipe(pipe_), 0);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(pipe_[1], STDERR_FILENO);
  }
  ~StderrCapture() { restore(); }

  // Restores standard error and returns what was written to it.
  std::string Finish() {
    restore();
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_[0]);
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(pipe_[1]);
    saved_ = -1;
  }
  int pipe_[2] = {-1, -1};
  int saved_ = -1;
};

TEST(Log, LinesFromManyThreadsReachStandardErrorWhole) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 50;  // well under the pipe's capacity
  StderrCapture capture;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kLinesEach; ++i) logf("thread {} line {}\nwith a second part", t, i);
      });
    }
  }
  // Each line arrives whole: prefix, first part, second part, together.
  std::vector<std::string> got;
  std::istringstream output(capture.Finish());
  for (std::string first, second; std::getline(output, first);) {
    EXPECT_TRUE(hasTimePrefix(first)) << first;
    ASSERT_TRUE(std::getline(output, second));
    got.push_back(afterPrefix(first) + "|" + second);
  }
  std::vector<std::string> want;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLinesEach; ++i) want.push_back(fmt::format("thread {} line {}|with a second part", t, i));
  }
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace ovrin
